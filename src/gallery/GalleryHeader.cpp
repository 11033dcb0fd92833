/*
 * Lays out the gallery's top bar, with title, item count, search field, share menu and the button
 * for a new wallpaper, and ties it to the model. The model holds the query and the search focus.
 * Typing, Return, Escape and focus changes are reported to it, and its signals bring the widgets
 * back in line through sync and the focus handler. Because this runs in both directions, the code
 * compares before it writes, so that an update does not set off another one.
 */
#include "gallery/GalleryHeader.h"

#include "gallery/GalleryEngine.h"
#include "gallery/GalleryModel.h"
#include "gallery/PaintedButton.h"
#include "platform/system/Translations.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Easing.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace lunessa {

namespace P = CoolDarkPalette;

// The search field's rounded fill and its outline, accent while focused.
class GalleryHeader::SearchFrame : public QWidget {
public:
    explicit SearchFrame(QWidget* parent)
        : QWidget(parent)
        , m_animation(new QVariantAnimation(this))
    {
        // The fixed size is what the icon position in paintEvent and the left margin of the search
        // row are worked out against.
        setFixedSize(220, 28);
        m_animation->setDuration(120);
        m_animation->setEasingCurve(Easing::easeInOut());
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toReal();
            update();
        });
    }
    // Starts from the progress reached so far, so a change of focus in mid-fade turns round
    // without a jump. If focus is lost at 0.4, the outline fades from 0.4 back to 0, again over
    // the full 120 ms.
    void setFocused(bool focused)
    {
        m_animation->stop();
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(focused ? 1.0 : 0.0);
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(bounds, 6);
        painter.fillPath(shape, P::surface);
        // Mixes the two colours channel by channel: progress 0 gives the border colour, 1 the
        // accent and 0.5 the midpoint between them.
        const QColor outline = QColor::fromRgbF(
            P::border.redF() + (P::accent.redF() - P::border.redF()) * m_progress,
            P::border.greenF() + (P::accent.greenF() - P::border.greenF()) * m_progress,
            P::border.blueF() + (P::accent.blueF() - P::border.blueF()) * m_progress);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
        // The icon of 12 is centred in the height of 28, as (28 - 12) / 2 = 8. It covers x from 9
        // to 21, and the search row's left margin keeps the text clear of it.
        iconImage(AppIcon::magnifyingGlass).paint(painter, QRectF(9, 8, 12, 12), P::textTertiary);
    }

private:
    QVariantAnimation* m_animation;
    qreal m_progress = 0;
};

// The count, with equal-width digits.
class GalleryHeader::CountView : public QWidget {
public:
    explicit CountView(QWidget* parent)
        : QWidget(parent)
    {
        setFont(Typography::font(TextStyle::callout));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    // The text is painted by hand, so assistive tools learn it through the accessible name.
    // updateGeometry has the layout ask for the new width, and update repaints even when the width
    // stays the same.
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // Rounded up with one pixel to spare so that the last digit is not cut off: a text 47.2
        // wide asks for 48 + 1 = 49.
        return QSize(qCeil(Typography::monospacedDigitsWidth(font(), m_text)) + 1, 20);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(P::textTertiary);
        Typography::drawMonospacedDigits(painter, rect(), m_text, Qt::AlignLeft);
    }

private:
    QString m_text;
};

GalleryHeader::GalleryHeader(GalleryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 18, 0);
    row->setSpacing(12);

    m_title = new QLabel(this);
    m_title->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, P::textPrimary);
    m_title->setPalette(titlePalette);
    row->addWidget(m_title);
    m_count = new CountView(this);
    row->addWidget(m_count);
    row->addStretch(1);

    m_searchFrame = new SearchFrame(this);
    auto* searchRow = new QHBoxLayout(m_searchFrame);
    // The left margin is the icon's offset of 9, its width of 12 and a gap of 6, so the text
    // starts at 27. Keep it in step with the icon rectangle in SearchFrame.
    searchRow->setContentsMargins(9 + 12 + 6, 0, 9, 0);
    searchRow->setSpacing(6);
    m_search = new QLineEdit(m_searchFrame);
    m_search->setFrame(false);
    m_search->setPlaceholderText(lunessa::tr("Search"));
    m_search->setFont(Typography::font(TextStyle::callout));
    m_search->setAccessibleName(lunessa::tr("Search"));
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    searchPalette.setColor(QPalette::Text, P::textPrimary);
    searchPalette.setColor(QPalette::PlaceholderText, P::textTertiary);
    m_search->setPalette(searchPalette);
    // The filter sees the field's focus and key events before the field does; eventFilter below
    // handles them.
    m_search->installEventFilter(this);
    searchRow->addWidget(m_search, 1);
    PaintedButton::Look keyCap;
    keyCap.fill = P::surfaceAlt;
    keyCap.cornerRadius = 3;
    keyCap.font = Typography::font(TextStyle::subheadline);
    keyCap.textColour = P::textTertiary;
    keyCap.horizontalPadding = 5;
    keyCap.verticalPadding = 1;
    m_clear = new PaintedButton(QStringLiteral("esc"), keyCap, m_searchFrame);
    // Without focus of its own, a click on the button leaves the keyboard focus in the search
    // field.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setAccessibleName(lunessa::tr("Clear search"));
    searchRow->addWidget(m_clear);
    row->addWidget(m_searchFrame);
    // textEdited is sent for the user's edits but not for setText, so the text that sync writes
    // does not come back to the model as a new query.
    connect(m_search, &QLineEdit::textEdited, &m_model, &GalleryModel::setSearchQuery);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_model.setSearchFocused(false); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_model.setSearchQuery(QString()); });

    m_share = new QToolButton(this);
    m_share->setText(lunessa::tr("Share"));
    m_share->setIcon(symbolImage(SystemSymbol::arrowUpArrowDown).icon(P::textPrimary));
    m_share->setIconSize(QSize(12, 12));
    m_share->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_share->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    m_share->setFixedHeight(28);
    m_share->setPopupMode(QToolButton::InstantPopup);
    m_share->setToolTip(lunessa::tr("Import wallpapers someone shared, or export yours to share them"));
    m_share->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgb(30,30,36); border: 1px solid rgb(42,42,50); border-radius: 6px;"
        " padding: 0 10px; color: rgb(232,232,237); }"
        "QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu does not take ownership, so the button is made the menu's parent here.
    auto* menu = new QMenu(m_share);
    m_importAction = menu->addAction(lunessa::tr("Import Wallpapers…"), this, &GalleryHeader::importChosen);
    m_exportAllAction = menu->addAction(lunessa::tr("Export All Wallpapers…"), this, &GalleryHeader::exportAllChosen);
    m_share->setMenu(menu);
    row->addWidget(m_share);

    PaintedButton::Look accent;
    accent.fill = P::accent;
    accent.cornerRadius = 6;
    accent.shadow = P::withOpacity(P::accent, 0.22);
    accent.shadowRadius = 12;
    accent.shadowY = 4;
    accent.icon = boldIconImage(AppIcon::plus);
    accent.iconTint = P::textPrimary;
    accent.font = Typography::font(TextStyle::callout, QFont::DemiBold);
    accent.textColour = P::textPrimary;
    accent.horizontalPadding = 12;
    accent.height = 28;
    m_newWallpaper = new PaintedButton(lunessa::tr("New Wallpaper"), accent, this);
    m_newWallpaper->setToolTip(QString());
    row->addWidget(m_newWallpaper);
    connect(m_newWallpaper, &QAbstractButton::clicked, &m_model, &GalleryModel::newWallpaper);

    connect(&m_model, &GalleryModel::listChanged, this, &GalleryHeader::sync);
    // The hasFocus checks break the circle: focus gained by a click reaches the model through
    // eventFilter, and the signal that comes back finds the field already focused.
    connect(&m_model, &GalleryModel::searchFocusedChanged, this, [this](bool focused) {
        if (focused && !m_search->hasFocus())
            m_search->setFocus(Qt::ShortcutFocusReason);
        else if (!focused && m_search->hasFocus())
            m_search->clearFocus();
    });
    sync();
}

void GalleryHeader::sync()
{
    m_title->setText(label(m_model.selectedFilter()));
    // The count is that of the filtered list, so it follows the search and the selected filter.
    // The number also picks the plural form of the translation.
    m_countText = lunessa::tr("%n items", int(m_model.filteredPresets().size()));
    m_count->setText(m_countText);
    // setText moves the cursor to the end and clears the undo history. Skipping it when the texts
    // match lets the user type in the middle of a word undisturbed.
    if (m_search->text() != m_model.searchQuery())
        m_search->setText(m_model.searchQuery());
    m_clear->setVisible(!m_model.searchQuery().isEmpty());
    // Asks the engine for the whole library, not the filtered list, so a search without matches
    // does not disable the export of all wallpapers.
    m_exportAllAction->setEnabled(!m_model.engine().presets().isEmpty());
}

// Focus events are noted and still passed on, since the field needs them for its cursor and
// selection. Escape goes to the model instead, and returning true keeps the field from handling it
// as well.
bool GalleryHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        if (event->type() == QEvent::FocusIn) {
            m_searchFrame->setFocused(true);
            m_model.setSearchFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            m_searchFrame->setFocused(false);
            m_model.setSearchFocused(false);
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_model.handleEscape();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GalleryHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), P::fieldBackground);
}

} // namespace lunessa
