/*
 * Builds the editor screen and keeps its widgets in step with an EditorModel. The constructor
 * creates the model, stacks the header, the failure strip and the work area, and connects the
 * model's change signals to refresh methods that read its state afresh. Input runs the other way:
 * header clicks call the model or open the save dialog, whose name and apply flag reach the model
 * in confirmSaveDialog. The save dialog and the schedule modal lie over the screen outside its
 * layout, so they are sized by hand, and the toast is raised above each as it opens. The model
 * loads its content at the first show, not in the constructor.
 */
#include "editor/EditorView.h"

#include "editor/EditorButton.h"
#include "editor/EditorCanvasHost.h"
#include "editor/EditorInspector.h"
#include "editor/EditorModel.h"
#include "editor/SaveDialog.h"
#include "engine/WallpaperManager.h"
#include "model/AppNavigation.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Easing.h"
#include "ui/ModalCard.h"
#include "ui/ShadowPainter.h"
#include "ui/SystemSymbol.h"
#include "ui/ToastOverlay.h"
#include "ui/Typography.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lunessa {

namespace {

// A plain rectangle of one colour (rules between the screen's parts).
class Rule : public QWidget {
public:
    Rule(QColor colour, QSize size, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        // A zero leaves that direction to the layout: QSize(0, 1) is a line one pixel high and as
        // wide as the layout makes it, while QSize(1, 18) is fixed both ways.
        if (size.width() > 0)
            setFixedWidth(size.width());
        if (size.height() > 0)
            setFixedHeight(size.height());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// A widget filled with one colour behind its children.
class Filled : public QWidget {
public:
    Filled(QColor colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// The header bar; it draws the accent button's soft shadow behind it, since
// the shadow reaches beyond the button.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;
    // Set by buildHeader once the button exists. As a QPointer it turns null if the button is
    // destroyed, so the test in paintEvent is enough.
    QPointer<QWidget> accentButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), CoolDarkPalette::fieldBackground);
        if (accentButton && accentButton->isVisible()) {
            p.setRenderHint(QPainter::Antialiasing);
            // The same half opacity as the button's own paintEvent uses when disabled, so face and
            // shadow fade together.
            p.setOpacity(accentButton->isEnabled() ? 1 : 0.5);
            // The button is a direct child of the bar, so its geometry is already in the bar's
            // coordinates. The radius of 7 has to match the face that the button draws, or the
            // shadow's outline would differ from it.
            ShadowPainter::paint(p, continuousRoundedRect(QRectF(accentButton->geometry()), 7),
                                 CoolDarkPalette::withOpacity(CoolDarkPalette::accent, 0.3), 8, QPointF(0, 3));
        }
    }
};

// The accent button of the header: "Save & Apply", or a small spinner and
// "Applying…" while a Save & Apply runs.
class SaveAndApplyButton : public QAbstractButton {
public:
    explicit SaveAndApplyButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        // A click leaves the keyboard focus where it was instead of moving it to the button.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_spin = busyArcTurn(this);
        refreshText();
    }

    void setApplying(bool applying)
    {
        // refreshHeader calls this on each pass, mostly with an unchanged state; returning here
        // spares a new text, a relayout and a repaint.
        if (m_applying == applying)
            return;
        m_applying = applying;
        if (applying)
            m_spin->start();
        else
            m_spin->stop();
        refreshText();
        // The size policy is Fixed and sizeHint depends on the state, so the layout must be told
        // to ask for the width again; otherwise the longer content would be cut off.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // 28 is the left inset of 14, where paintEvent starts, plus the same on the right. With a
        // text 80.4 wide the button is 109 wide when idle (108.4 rounded up) and 127 while
        // applying (12 + 6 more). Rounding down could clip the last letter.
        qreal width = 28 + metrics.horizontalAdvance(text());
        if (m_applying)
            width += kSpinner + 6;
        // Room for the shadow below is left to the header's height.
        return QSize(int(std::ceil(width)), 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.5);
        // The face is drawn once per size and colour and copied for the
        // spinner's frames: an antialiased fill on the GUI thread is split
        // over Qt's helper threads, which a busy machine may keep waiting.
        const QColor colour = isDown() ? CoolDarkPalette::accent.darker(115) : CoolDarkPalette::accent;
        const qreal dpr = devicePixelRatioF();
        // The image is kept in device pixels: a button of 110 by 26 at a ratio of 2 needs 220 by
        // 52. A resize, a screen with another ratio or a press makes the cached face stale; the
        // spinner's frames do not.
        if (m_face.isNull() || m_face.size() != size() * dpr || m_face.devicePixelRatio() != dpr || m_faceColour != colour) {
            m_face = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            m_face.setDevicePixelRatio(dpr);
            m_face.fill(Qt::transparent);
            m_faceColour = colour;
            QPainter face(&m_face);
            face.setRenderHint(QPainter::Antialiasing);
            face.fillPath(continuousRoundedRect(QRectF(rect()), 7), colour);
        }
        p.drawImage(QPointF(), m_face);
        const QFontMetricsF metrics(font());
        qreal x = 14;
        if (m_applying) {
            // At a height of 26 the spinner's top is (26 - 12) / 2 = 7. The text then starts at 14
            // + 12 + 6 = 32 instead of 14, the same extra width that sizeHint adds.
            const QRectF spinner(x, (height() - kSpinner) / 2, kSpinner, kSpinner);
            paintBusyArc(p, spinner, m_spin->currentValue().toReal(), CoolDarkPalette::textPrimary);
            x += kSpinner + 6;
        }
        p.setFont(font());
        p.setPen(CoolDarkPalette::textPrimary);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr qreal kSpinner = 12;

    void refreshText() { setText(m_applying ? lunessa::tr("Applying…") : lunessa::tr("Save & Apply")); }

    QVariantAnimation* m_spin = nullptr;
    bool m_applying = false;
    QImage m_face;
    QColor m_faceColour;
};

// The canvas column: the canvas host with the accent ring that lights up when
// a Save & Apply ends and fades out.
class CanvasColumn : public QWidget {
public:
    explicit CanvasColumn(QWidget* parent)
        : QWidget(parent)
    {
        m_ring = new RingOverlay(this);
        m_fade = new QVariantAnimation(this);
        // The ring appears at once at half strength and only fades. The last value is 0, at which
        // RingOverlay paints nothing, so it needs no hiding afterwards.
        m_fade->setStartValue(0.5);
        m_fade->setEndValue(0.0);
        m_fade->setDuration(600);
        m_fade->setEasingCurve(Easing::easeOut());
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_ring->opacity = v.toReal();
            m_ring->update();
        });
    }

    // Takes the content as a child but gives it no size; that happens in resizeEvent, so call this
    // before the column is laid out. Content created after the ring would lie above it, hence the
    // raise.
    void setContent(QWidget* content)
    {
        m_content = content;
        content->setParent(this);
        m_ring->raise();
    }

    void pulse() { m_fade->start(); }
    qreal ringOpacity() const { return m_ring->opacity; }

protected:
    // Content and ring share the same rectangle, so they are placed by hand rather than by a
    // layout, which would set them side by side.
    void resizeEvent(QResizeEvent*) override
    {
        if (m_content)
            m_content->setGeometry(rect());
        m_ring->setGeometry(rect());
        m_ring->raise();
    }

private:
    struct RingOverlay : QWidget {
        explicit RingOverlay(QWidget* parent)
            : QWidget(parent)
        {
            // The ring covers the whole canvas even while it paints nothing; without this
            // attribute it would take the mouse events meant for the canvas.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        void paintEvent(QPaintEvent*) override
        {
            if (opacity <= 0)
                return;
            QPainter p(this);
            p.setPen(QPen(CoolDarkPalette::withOpacity(CoolDarkPalette::accent, opacity), 2));
            // The pen is 2 wide and centred on its path, so the path is inset by 1 to keep the
            // outer half of the stroke inside the widget.
            p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        qreal opacity = 0;
    };

    QWidget* m_content = nullptr;
    RingOverlay* m_ring = nullptr;
    QVariantAnimation* m_fade = nullptr;
};

} // namespace

EditorView::EditorView(WallpaperManager& manager, AppNavigation& navigation, std::optional<QUuid> presetId,
                       WallpaperType initialType, QWidget* parent, Clock& clock)
    : QWidget(parent)
{
    // Lets the view itself hold the keyboard focus. showEvent and the methods that close a dialog
    // hand it back here, so that Return reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CoolDarkPalette::fieldBackground);
    setPalette(pal);

    // Must come before the build methods: the failure strip connects its button to the model, and
    // the canvas host and inspector are constructed from a reference to it. As a child of the view
    // it is deleted with it.
    m_model = new EditorModel(manager, navigation, presetId, initialType, clock, this);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(buildHeader());
    screen->addWidget(new Rule(CoolDarkPalette::border, QSize(0, 1), this));
    screen->addWidget(buildSaveFailureBanner());

    m_workArea = new QWidget(this);
    auto* work = new QHBoxLayout(m_workArea);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    // The typed pointer is kept in a local because m_canvasColumn is a plain QWidget, while the
    // applyPulse connection below needs pulse().
    auto* column = new CanvasColumn(m_workArea);
    m_canvasColumn = column;
    m_canvasHost = new EditorCanvasHost(*m_model, column);
    column->setContent(m_canvasHost);
    // The stretch gives the canvas what the fixed parts leave: in a view 1200 wide that is 1200 -
    // 1 - 340 = 859.
    work->addWidget(column, 1);
    work->addWidget(new Rule(CoolDarkPalette::border, QSize(1, 0), m_workArea));

    m_inspector = new QScrollArea(m_workArea);
    m_inspector->setFixedWidth(kInspectorWidth);
    m_inspector->setFrameShape(QFrame::NoFrame);
    m_inspector->setWidgetResizable(true);
    m_inspector->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_inspector->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette panel = m_inspector->palette();
    panel.setColor(QPalette::Window, CoolDarkPalette::panel);
    panel.setColor(QPalette::Base, CoolDarkPalette::panel);
    m_inspector->setPalette(panel);
    m_inspector->setAutoFillBackground(true);
    auto* inspector = new EditorInspector(*m_model, m_inspector);
    inspector->setAutoFillBackground(true);
    inspector->setPalette(panel);
    m_inspector->setWidget(inspector);
    m_inspectorContent = inspector;
    connect(inspector, &EditorInspector::scheduleEntryRequested, this, &EditorView::openScheduleEntry);
    connect(inspector, &EditorInspector::chooseImagesRequested, this,
            [this] { EditorCanvasHost::chooseImages(*m_model, this); });
    work->addWidget(m_inspector);
    screen->addWidget(m_workArea, 1);

    m_toast = new ToastOverlay(this, kToastTopPadding, std::nullopt, clock);

    // Connected only now because these slots use the header widgets, the strip and the toast
    // without null checks.
    connect(m_model, &EditorModel::changed, this, &EditorView::refreshHeader);
    // A model change can alter the number of variants, so the open schedule modal is checked
    // against its index again.
    connect(m_model, &EditorModel::changed, this, &EditorView::syncScheduleModal);
    connect(m_model, &EditorModel::isApplyingChanged, this, &EditorView::refreshHeader);
    connect(m_model, &EditorModel::isPreviewingChanged, this, &EditorView::refreshHeader);
    connect(m_model, &EditorModel::isSavingChanged, this, &EditorView::refreshHeader);
    connect(m_model, &EditorModel::isLeavingChanged, this, &EditorView::refreshHeader);
    connect(m_model, &EditorModel::saveFailureChanged, this, &EditorView::refreshSaveFailure);
    // refreshHeader reads the manager's applying flag besides the model's, so it has to follow the
    // manager's signal too.
    connect(&manager, &WallpaperManager::isApplyingChanged, this, &EditorView::refreshHeader);
    connect(m_model, &EditorModel::toastMessageChanged, this, [this] {
        m_toast->setMessage(m_model->toastMessage());
        // A dialog opened since the last message would otherwise cover the new one.
        m_toast->raise();
    });
    connect(m_model, &EditorModel::applyPulse, this, [column] { column->pulse(); });
    // Sets the first texts and enabled states without waiting for a signal.
    refreshHeader();
}

QWidget* EditorView::buildHeader()
{
    auto* bar = new HeaderBar(this);
    bar->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(14);

    auto* spacer = new QWidget(bar);
    // With the margin of 16 and the spacing of 14, the Gallery button starts 16 + 72 + 14 = 102
    // pixels from the left edge.
    spacer->setFixedSize(72, 1);
    row->addWidget(spacer);

    EditorButton::Label gallery;
    gallery.icon = AppIcon::caretLeft;
    gallery.iconSize = QSizeF(12, 12);
    gallery.iconColour = CoolDarkPalette::textSecondary;
    gallery.text = lunessa::tr("Gallery");
    gallery.font = Typography::font(TextStyle::body, QFont::Medium);
    gallery.textColour = CoolDarkPalette::textSecondary;
    gallery.spacing = 4;
    gallery.horizontalPadding = 10;
    m_gallery = new EditorButton(EditorButtonStyle::hoverRow, gallery, bar);
    row->addWidget(m_gallery);

    row->addWidget(new Rule(CoolDarkPalette::border, QSize(1, 18), bar), 0, Qt::AlignVCenter);

    m_title = new QLabel(bar);
    m_title->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    QPalette titlePal = m_title->palette();
    titlePal.setColor(QPalette::WindowText, CoolDarkPalette::textPrimary);
    m_title->setPalette(titlePal);
    // Ignored keeps the text's width out of the layout, so a long name cannot widen the header.
    // The label takes the space left over, and refreshHeader shortens the name to fit it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    EditorButton::Label preview;
    preview.icon = AppIcon::eye;
    preview.iconSize = QSizeF(13, 13);
    preview.iconColour = CoolDarkPalette::textPrimary;
    preview.text = lunessa::tr("Preview");
    preview.font = Typography::font(TextStyle::body, QFont::DemiBold);
    preview.textColour = CoolDarkPalette::textPrimary;
    preview.spacing = 5;
    preview.horizontalPadding = 12;
    m_preview = new EditorButton(EditorButtonStyle::headerSecondary, preview, bar);
    row->addWidget(m_preview);

    EditorButton::Label save;
    save.text = lunessa::tr("Save");
    save.font = Typography::font(TextStyle::body, QFont::DemiBold);
    save.textColour = CoolDarkPalette::textPrimary;
    save.horizontalPadding = 14;
    m_save = new EditorButton(EditorButtonStyle::headerSecondary, save, bar);
    row->addWidget(m_save);

    auto* saveAndApply = new SaveAndApplyButton(bar);
    saveAndApply->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    // Stored as a QWidget because the button's class is local to this source file. refreshHeader
    // casts it back with static_cast, so nothing but a SaveAndApplyButton may be assigned here.
    m_saveAndApply = saveAndApply;
    bar->accentButton = saveAndApply;
    row->addWidget(saveAndApply);

    connect(m_gallery, &QAbstractButton::clicked, this, &EditorView::backToGallery);
    connect(m_preview, &QAbstractButton::clicked, this, [this] { m_model->startPreview(); });
    // Both save buttons open the same dialog; the flag travels through it to finishSave.
    connect(m_save, &QAbstractButton::clicked, this, [this] { openSaveDialog(false); });
    connect(saveAndApply, &QAbstractButton::clicked, this, [this] { openSaveDialog(true); });
    return bar;
}

// Returns the full name, while the label itself may hold a shortened one.
QString EditorView::shownTitle() const
{
    return m_model->wallpaperName();
}

// Derives the whole header from the current state and can be called at any time after
// construction, in any order of signals. A new condition for a button belongs here, since a state
// set elsewhere would be overwritten by the next pass.
void EditorView::refreshHeader()
{
    const QString title = shownTitle();
    // The floor of 40 keeps some of the name when the label is narrower or not laid out yet: a
    // label 25 wide is still elided for 40.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(m_title->width(), 40)));
    m_title->setToolTip(QString());
    const bool canSave = m_model->canSave();
    // A preview reads its pictures before the engine takes its apply: busy from the click on.
    const bool engineApplying = m_model->manager().isApplying() || m_model->isPreviewing();
    m_preview->setEnabled(canSave && !engineApplying);
    // While a save copies its images both save buttons say so and take no
    // second press.
    const bool saving = m_model->isSaving();
    m_save->setEnabled(canSave && !saving);
    // While a Save & Apply is saving, the accent button shows the progress, so Save is disabled
    // but keeps its plain label. Only a save without applying reads "Saving…".
    m_save->setBusy(saving && !m_model->isApplying());
    m_save->setLabelText(saving && !m_model->isApplying() ? lunessa::tr("Saving…") : lunessa::tr("Save"));
    // Stricter than Save: an apply by the engine or a running preview blocks this button, while a
    // plain save stays possible.
    m_saveAndApply->setEnabled(canSave && !saving && !m_model->isApplying() && !engineApplying);
    static_cast<SaveAndApplyButton*>(m_saveAndApply)->setApplying(m_model->isApplying());
    // A preview renders for a while (long for a time-based wallpaper): the
    // button says so until it is done.
    m_preview->setBusy(m_model->isPreviewing());
    m_preview->setLabelText(m_model->isPreviewing() ? lunessa::tr("Previewing…") : lunessa::tr("Preview"));
    // Leaving once the save is done: Gallery shows it is on its way, and the
    // canvas and inspector take nothing that would go unsaved.
    const bool leaving = m_model->isLeaving();
    // Not marked busy during a Save & Apply, whose own spinner already shows the wait.
    m_gallery->setBusy(leaving && !m_model->isApplying());
    // Disabling the parent disables the canvas and the inspector with it.
    m_workArea->setEnabled(!leaving);
}

QWidget* EditorView::buildSaveFailureBanner()
{
    auto* banner = new Filled(CoolDarkPalette::panel, this);
    // The outer column has no margins so that the rule at the bottom spans the full width; the
    // insets belong to the inner row.
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(banner);
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels, 28 by 28 at a ratio of 2, and still drawn in logical units of 14.
    // The fill is needed because a new pixmap's contents are undefined.
    QPixmap mark(QSize(14, 14) * dpr);
    mark.setDevicePixelRatio(dpr);
    mark.fill(Qt::transparent);
    {
        // The braces end the painter before the pixmap is handed to the label.
        QPainter p(&mark);
        symbolImage(SystemSymbol::exclamationmarkTriangleFill).paint(p, QRectF(0, 0, 14, 14), CoolDarkPalette::danger);
    }
    icon->setPixmap(mark);
    icon->setContentsMargins(0, 2, 0, 0);
    // Top alignment keeps the mark beside the first line when a long message wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    m_failureText = modalCardLabel(QString(), TextStyle::callout, QFont::Normal, CoolDarkPalette::textPrimary, banner);
    m_failureText->setWordWrap(true);
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_failureText, 1);
    EditorButton::Label dismiss;
    dismiss.text = lunessa::tr("Dismiss");
    dismiss.font = Typography::font(TextStyle::callout, QFont::Medium);
    dismiss.textColour = CoolDarkPalette::textSecondary;
    dismiss.horizontalPadding = 10;
    m_dismissFailure = new EditorButton(EditorButtonStyle::hoverRow, dismiss, banner);
    connect(m_dismissFailure, &QAbstractButton::clicked, m_model, &EditorModel::dismissSaveFailure);
    row->addWidget(m_dismissFailure, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(new Rule(CoolDarkPalette::border, QSize(0, 1), banner));
    // The strip keeps its own height and leaves the rest to the work area. It starts hidden and is
    // shown by refreshSaveFailure.
    banner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    banner->hide();
    m_failure = banner;
    return banner;
}

// Dismiss does not touch the strip itself: it asks the model, and the strip goes once the model's
// signal leads here with no failure set.
void EditorView::refreshSaveFailure()
{
    const std::optional<QString> failure = m_model->saveFailure();
    m_failureText->setText(failure.value_or(QString()));
    m_failure->setVisible(failure.has_value());
}

QString EditorView::shownSaveFailure() const
{
    // isHidden tells whether the strip itself was hidden. isVisible would also be false while the
    // window is not shown, and a pending message would be lost to the caller.
    return m_failure->isHidden() ? QString() : m_failureText->text();
}

void EditorView::backToGallery()
{
    // Nothing is saved and nothing is asked: the working copy goes with the
    // screen. A save already confirmed is finished first.
    m_model->backToGallery();
}

void EditorView::openSaveDialog(bool applyOnSave)
{
    // One dialog at a time: a second request is ignored, even with the other value of applyOnSave.
    if (m_saveDialog)
        return;
    m_saveDialog = new SaveDialog(applyOnSave, m_model->wallpaperName(), this);
    connect(m_saveDialog, &SaveDialog::cancelled, this, &EditorView::cancelSaveDialog);
    connect(m_saveDialog, &SaveDialog::saved, this, &EditorView::confirmSaveDialog);
    m_saveDialog->setGeometry(rect());
    m_saveDialog->show();
    m_saveDialog->raise();
    m_toast->raise();
}

// Closes the dialog for both cancelling and confirming; without an open dialog it only takes the
// focus back.
void EditorView::cancelSaveDialog()
{
    if (m_saveDialog) {
        m_saveDialog->hide();
        // This runs inside a signal of the dialog, so the dialog must outlive the call and is
        // deleted later by the event loop. Clearing the pointer at once lets Return and
        // openSaveDialog work again before that.
        m_saveDialog->deleteLater();
        m_saveDialog = nullptr;
    }
    setFocus(Qt::OtherFocusReason);
}

void EditorView::confirmSaveDialog(const QString& name)
{
    // Read first, because cancelSaveDialog clears the pointer. Without a dialog the flag is false
    // and the save does not apply. The name has to be in the model before finishSave runs.
    const bool applyOnSave = m_saveDialog && m_saveDialog->applyOnSave();
    m_model->setPresetName(name);
    cancelSaveDialog();
    m_model->finishSave(applyOnSave);
}

void EditorView::openScheduleEntry(int index)
{
    // The index is not checked here; syncScheduleModal decides whether it names a variant.
    // Choosing another row while a modal is open replaces that modal.
    m_editingScheduleIndex = index;
    syncScheduleModal();
}

void EditorView::syncScheduleModal()
{
    // Shown only while the index names a variant; an index past the end shows
    // nothing and stays set.
    const bool show = m_editingScheduleIndex && *m_editingScheduleIndex >= 0
                      && *m_editingScheduleIndex < m_model->variants().size();
    if (m_scheduleModal && (!show || m_scheduleModal->index() != *m_editingScheduleIndex)) {
        m_scheduleModal->hide();
        m_scheduleModal->deleteLater();
        m_scheduleModal = nullptr;
    }
    // The modal already open for this index is kept, so a model change while the user edits the
    // entry does not rebuild it.
    if (!show || m_scheduleModal)
        return;
    // Copied so that the lambda removes the entry this modal was built for, whatever
    // m_editingScheduleIndex holds by then.
    const int index = *m_editingScheduleIndex;
    m_scheduleModal = new ScheduleDetailModal(*m_model, index, this);
    connect(m_scheduleModal, &ScheduleDetailModal::done, this, &EditorView::closeScheduleEntry);
    connect(m_scheduleModal, &ScheduleDetailModal::removeConfirmed, this,
            [this, index] { removeScheduleEntry(index); });
    m_scheduleModal->setGeometry(rect());
    m_scheduleModal->show();
    m_scheduleModal->raise();
    m_scheduleModal->setFocus(Qt::OtherFocusReason);
    m_toast->raise();
}

void EditorView::removeScheduleEntry(int index)
{
    // The modal is closed before the variant goes. Otherwise, removing entry 1 of three would
    // leave the index naming the former entry 2, and a sync would keep the modal open for the
    // wrong image.
    m_editingScheduleIndex.reset();
    syncScheduleModal();
    m_model->removeVariant(index);
    m_model->applyRotation();
}

void EditorView::closeScheduleEntry()
{
    m_editingScheduleIndex.reset();
    syncScheduleModal();
    // A time changed in the entry is re-timed when the images take turns.
    m_model->applyRotation();
    setFocus(Qt::OtherFocusReason);
}

void EditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        // Loaded once per screen: showing the window again keeps the edits.
        m_loaded = true;
        m_model->onAppearLoad();
        setFocus(Qt::OtherFocusReason);
    }
}

void EditorView::keyPressEvent(QKeyEvent* event)
{
    // Return is Save & Apply's shortcut while no dialog is open; a text field
    // that passes its Return on (the bezel numbers) does not trigger it.
    const bool inTextField = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_saveDialog && !m_scheduleModal
        && !inTextField) {
        if (m_saveAndApply->isEnabled())
            openSaveDialog(true);
        // Accepted even while the button is disabled, so the key does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlays are in no layout and would keep their old size, leaving part of the screen
    // uncovered.
    if (m_saveDialog)
        m_saveDialog->setGeometry(rect());
    if (m_scheduleModal)
        m_scheduleModal->setGeometry(rect());
    // The title's width has changed with the window, so the name is elided anew.
    refreshHeader();
}

} // namespace lunessa
