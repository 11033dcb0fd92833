/*
 * Shows one schedule entry in a card over its parent and edits it in place. Changes to the time
 * and name go straight into the EditorModel as a whole changed variant, and the model's changed()
 * signal brings them back through refresh(), which fills every label and field, so there is no
 * separate apply step. The thumbnail is read on another thread and matched to the latest request
 * by a counter. Closing and removing are only announced, by done() and removeConfirmed(); the
 * owner acts on them.
 */
#include "editor/ScheduleDetailModal.h"

#include "editor/EditorModel.h"
#include "model/ClockTimeText.h"
#include "model/ImageFiles.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerRun.h"
#include "ui/AppIcon.h"
#include "ui/ConfirmationSheet.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/CoolDarkTextField.h"
#include "ui/CoolDarkTimeField.h"
#include "ui/IconImage.h"
#include "ui/ModalCard.h"
#include "ui/SectionHeader.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace lunessa {

namespace {

constexpr qreal kCardRadius = 12;

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), CoolDarkPalette::border); }
};

// Stacks a section title over the content and returns the pair as one widget. The content may come
// in without a parent, as it does from the constructor, since it is handed to the new widget,
// which then owns it.
QWidget* row(const QString& title, QWidget* content, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new SectionHeader(title, w));
    content->setParent(w);
    column->addWidget(content);
    return w;
}

} // namespace

ScheduleDetailModal::ScheduleDetailModal(EditorModel& model, int index, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_index(index)
{
    setFocusPolicy(Qt::StrongFocus);
    // Kept as a replaceable function, so the question can be answered without showing the sheet.
    // The Remove button does nothing when the function is empty or returns false.
    askToRemove = [this] {
        return ConfirmationSheet::ask({lunessa::tr("Remove this image from the schedule?"),
                                       lunessa::tr("The schedule loses this entry. The image file stays where it is."),
                                       lunessa::tr("Remove")},
                                      true, this);
    };

    m_card = new ModalCard(kCardRadius, this);
    m_card->setFixedWidth(cardWidth);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 22, 22, 22);
    header->setSpacing(8);
    header->addWidget(modalCardLabel(lunessa::tr("Edit schedule entry"), TextStyle::title3, QFont::DemiBold,
                                     CoolDarkPalette::textPrimary, m_card));
    header->addStretch(1);
    m_position =
        modalCardLabel(QString(), TextStyle::callout, QFont::Normal, CoolDarkPalette::textTertiary, m_card);
    header->addWidget(m_position);
    column->addLayout(header);
    column->addWidget(new Divider(m_card));

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(22, 22, 22, 22);
    rows->setSpacing(20);

    // Made without a parent, because row() adopts it below.
    auto* image = new QWidget;
    auto* imageRow = new QHBoxLayout(image);
    imageRow->setContentsMargins(0, 0, 0, 0);
    imageRow->setSpacing(12);
    m_thumbBox = new QLabel(image);
    m_thumbBox->setFixedSize(72, 45);
    imageRow->addWidget(m_thumbBox);
    m_name = modalCardLabel(QString(), TextStyle::body, QFont::Medium, CoolDarkPalette::textPrimary, image);
    m_name->setWordWrap(true);
    imageRow->addWidget(m_name, 1);
    rows->addWidget(row(lunessa::tr("Image"), image, m_card));

    auto* starts = new QWidget;
    auto* startsRow = new QHBoxLayout(starts);
    startsRow->setContentsMargins(0, 0, 0, 0);
    startsRow->setSpacing(14);
    m_time = new CoolDarkTimeField(lunessa::tr("Starts at"), starts);
    startsRow->addWidget(m_time);
    m_until =
        modalCardLabel(QString(), TextStyle::callout, QFont::Normal, CoolDarkPalette::textSecondary, starts);
    m_until->setWordWrap(true);
    startsRow->addWidget(m_until, 1);
    rows->addWidget(row(lunessa::tr("Starts at"), starts, m_card));

    m_nameField = new CoolDarkTextField;
    rows->addWidget(row(lunessa::tr("Name"), m_nameField, m_card));
    column->addLayout(rows);
    column->addWidget(new Divider(m_card));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 14, 22, 14);
    buttons->setSpacing(8);
    auto* remove = new QPushButton(lunessa::tr("Remove"), m_card);
    remove->setFlat(true);
    remove->setMinimumHeight(30);
    remove->setFont(Typography::font(TextStyle::body, QFont::Medium));
    remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                              .arg(CoolDarkPalette::danger.name()));
    // Keeps Return from pressing this button as an auto-default one inside a dialog; Return means
    // done here, and the modal handles it itself.
    remove->setAutoDefault(false);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    m_done = new CoolDarkButton(lunessa::tr("Done"), CoolDarkButtonStyle{true, false, CoolDarkButtonStyle::Size::compact},
                                m_card);
    m_done->setAutoDefault(false);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(remove, &QAbstractButton::clicked, this, [this] {
        if (askToRemove && askToRemove())
            confirmRemove();
    });
    connect(m_done, &QAbstractButton::clicked, this, &ScheduleDetailModal::done);
    connect(m_time, &CoolDarkTimeField::minutesChanged, this,
            [this](qint64 minutes) { setStartMinutes(int(minutes)); });
    connect(m_nameField, &CoolDarkTextField::textChanged, this, [this](const QString& text) {
        if (m_index < 0 || m_index >= m_model.variants().size())
            return;
        // The variant is copied, changed in one field and written back whole, so its time and flip
        // stay as they were. An emptied name is stored empty, which makes refresh() show the
        // default name instead.
        TimeVariant v = m_model.variants()[m_index];
        v.name = text;
        m_model.setVariant(m_index, v);
    });
    // The modal watches two children: the line edit, to see Return and Escape before the field
    // uses them, and the thumbnail label, whose painting it takes over in eventFilter().
    m_nameField->lineEdit()->installEventFilter(this);
    m_thumbBox->installEventFilter(this);
    connect(&m_model, &EditorModel::changed, this, &ScheduleDetailModal::refresh);

    // Covers the whole parent, so the backdrop dims it and catches the presses beside the card.
    if (parent)
        setGeometry(parent->rect());
    // The first fill comes last, since it writes to the labels and fields created above.
    refresh();
}

// Brings any number of minutes into 0 to 1439. The remainder keeps the sign in C++, so a negative
// one needs a day added: -30 becomes 1410, which is 23:30, while 1500 becomes 60, which is 01:00.
int ScheduleDetailModal::wrappedMinutes(int minutes)
{
    int m = minutes % 1440;
    if (m < 0)
        m += 1440;
    return m;
}

// Item i names place i + 1. Each word is a literal in its own translate() call, because Qt's
// translation tools collect strings from the source text and cannot see ones put together at run
// time.
QStringList ScheduleDetailModal::ordinals()
{
    return {QCoreApplication::translate("Lunessa", "First", "Place of an image in a schedule, as in First of four"),
            QCoreApplication::translate("Lunessa", "Second", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Third", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Fourth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Fifth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Sixth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Seventh", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Eighth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Ninth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Tenth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Eleventh", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Twelfth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Thirteenth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Fourteenth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Fifteenth", "Place of an image in a schedule"),
            QCoreApplication::translate("Lunessa", "Sixteenth", "Place of an image in a schedule")};
}

// Item i is the word for i + 1, so a count looks itself up at count - 1. Ordinals and counts are
// separate lists because they are different words.
QStringList ScheduleDetailModal::countWords()
{
    return {QCoreApplication::translate("Lunessa", "one", "Count of images in a schedule, as in First of four"),
            QCoreApplication::translate("Lunessa", "two", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "three", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "four", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "five", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "six", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "seven", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "eight", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "nine", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "ten", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "eleven", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "twelve", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "thirteen", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "fourteen", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "fifteen", "Count of images in a schedule"),
            QCoreApplication::translate("Lunessa", "sixteen", "Count of images in a schedule")};
}

// Takes a zero-based index: index 2 of 4 gives "Third of four". Each half falls back to digits on
// its own once its list of sixteen runs out, so index 2 of 20 gives "Third of 20" and index 16 of
// 17 gives "17 of 17".
QString ScheduleDetailModal::positionLabel(int index, int count)
{
    if (count < 2)
        return lunessa::tr("Only image");
    const QStringList places = ordinals();
    const QStringList counts = countWords();
    const QString place = index >= 0 && index < places.size() ? places[index] : QString::number(index + 1);
    // The count is at least 2 here, so count - 1 is a valid position in the list.
    const QString total = count <= counts.size() ? counts[count - 1] : QString::number(count);
    // The phrase is translated as a whole with both places marked, so a language can put the total
    // first.
    return QCoreApplication::translate(
               "Lunessa", "%1 of %2",
               "Place of an image in a schedule and how many there are, as in Third of four")
        .arg(place, total);
}

// Both starts are minutes since midnight. An entry from 360 (06:00) with the next at 1080 (18:00)
// shows until 18:00; from 1080 with the next at 360 it runs past midnight, so its end is tomorrow.
QString ScheduleDetailModal::showsLabel(int start, int nextStart, bool isOnly, const QLocale& locale)
{
    // Tested first, because a lone entry whose next start is its own would otherwise read as never
    // showing.
    if (isOnly)
        return lunessa::tr("Shows all day as the only image.");
    const QString t = formatClockTime(nextStart / 60, nextStart % 60, locale);
    if (nextStart == start)
        return lunessa::tr("Never shows: the next starts then.");
    if (nextStart > start)
        return lunessa::tr("Shows until %1.").arg(t);
    return lunessa::tr("Shows until %1 tomorrow.").arg(t);
}

// Writes the start time to the model, wrapped into one day: 1410 is stored as hour 23 and minute
// 30, and 1440 as 00:00. An index outside the schedule is ignored.
void ScheduleDetailModal::setStartMinutes(int minutes)
{
    if (m_index < 0 || m_index >= m_model.variants().size())
        return;
    const int m = wrappedMinutes(minutes);
    TimeVariant v = m_model.variants()[m_index];
    v.hour = m / 60;
    v.minute = m % 60;
    m_model.setVariant(m_index, v);
}

QString ScheduleDetailModal::shownPosition() const
{
    return m_position->text();
}

QString ScheduleDetailModal::shownName() const
{
    return m_name->text();
}

// Only announces the confirmed removal; the schedule is not touched here.
void ScheduleDetailModal::confirmRemove()
{
    Q_EMIT removeConfirmed();
}

// Copies the entry's present state from the model into the card. It runs at construction and after
// every model change, including those this modal caused, so it must cope with being called in the
// middle of an edit. The index check also covers loadThumbnail(), which reads the variant without
// a check of its own.
void ScheduleDetailModal::refresh()
{
    if (m_index < 0 || m_index >= m_model.variants().size())
        return; // the editor closes the modal
    const TimeVariant& v = m_model.variants()[m_index];
    const TimeVariant next = m_model.nextVariant(m_index);
    const int count = int(m_model.variants().size());
    const QString defaultName = m_model.defaultVariantName(m_index);
    // The place counts by the model's time order, which can differ from the entry's index in the
    // list.
    m_position->setText(positionLabel(m_model.timeOrderPosition(m_index), count));
    m_name->setText(v.name.isEmpty() ? defaultName : v.name);
    m_nameField->setPlaceholder(defaultName);
    // Written only when different. After a typed letter the model already holds the same text, and
    // setting it again could move the cursor and start another round of change signals.
    if (m_nameField->text() != v.name)
        m_nameField->setText(v.name);
    const int start = v.hour * 60 + v.minute;
    // The same guard for the time, so an edit in the field is not written back to it.
    if (m_time->minutes() != start)
        m_time->setMinutes(start);
    m_until->setText(showsLabel(start, next.hour * 60 + next.minute, count < 2, QLocale()));
    loadThumbnail();
}

// Starts reading the thumbnail when the image or its flip has changed. The old picture is cleared
// at once, so the placeholder icon shows until the new one arrives, and stays if there is no local
// file or the read gives no image.
void ScheduleDetailModal::loadThumbnail()
{
    // The list of addresses may be shorter than the list of variants; the entry then counts as
    // having no image.
    const QUrl url = m_index < m_model.originalUrls().size() ? m_model.originalUrls()[m_index] : QUrl();
    const bool flipped = m_model.variants()[m_index].isFlipped;
    const std::pair<QUrl, bool> key{url, flipped};
    // Every refresh comes through here, even one for a typed letter, so an unchanged request must
    // not read the file again.
    if (m_thumbnailKey == key)
        return;
    m_thumbnailKey = key;
    // Raised before the early return below, so a read still running for the former image is
    // outdated even when the new entry has nothing to load.
    const int generation = ++m_thumbnailGeneration;
    m_thumbnail = QImage();
    m_thumbBox->update();
    if (url.isEmpty() || !url.isLocalFile())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 2;
    // The box is 72 by 45 points, but the thumbnail is made in device pixels to stay sharp: 144 by
    // 90 at a ratio of 2, which is also assumed when there is no screen.
    const QSizeF target(72 * scale, 45 * scale);
    const QString path = url.toLocalFile();
    // A child of the modal, so it goes with it if the modal closes during a read; otherwise it
    // deletes itself once finished, even when its result is dropped.
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QImage>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A result for an earlier request is dropped.
        if (generation != m_thumbnailGeneration)
            return;
        // An empty result leaves the image null and the placeholder in view. The signal below is
        // emitted either way, so it means the read has ended, not that a picture exists.
        if (const std::optional<QImage> image = watcher->result())
            m_thumbnail = *image;
        m_thumbBox->update();
        Q_EMIT thumbnailLoaded();
    });
    // A reader thread: only this modal uses the thumbnail, and a quit does not wait for it.
    watcher->setFuture(runOnReader([path, target, flipped]() -> std::optional<QImage> {
        // Works on copies of the path, target and flip, so the reader thread never touches the
        // modal or its widgets. An unreadable size counts as 0 by 0.
        const QSizeF size = orientedPixelSize(path).value_or(QSizeF(0, 0));
        return makeThumbnail(path, thumbnailPixelSize(size, target), flipped);
    }));
}

// Returning true ends the event here: the label does not paint itself, and the line edit never
// gets the closing keys. Everything else goes on as usual.
bool ScheduleDetailModal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_thumbBox && event->type() == QEvent::Paint) {
        // A painter may open on the label here because the filter runs while the label's own paint
        // event is being delivered.
        QPainter p(m_thumbBox);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(m_thumbBox->rect());
        const QPainterPath shape = continuousRoundedRect(box, 7);
        p.fillPath(shape, CoolDarkPalette::fieldBackground);
        // The clip rounds the picture's corners. It is undone before the border is drawn, as it
        // would shave the outline's outer edge.
        p.save();
        p.setClipPath(shape);
        if (!m_thumbnail.isNull()) {
            // Scaled to fill the box, centred.
            const QSizeF s = QSizeF(m_thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A square image is scaled to 72 by 72 in the 72 by 45 box and starts at y = -13.5, so
            // the clip cuts equal strips off the top and bottom.
            p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), m_thumbnail);
        } else {
            iconImage(AppIcon::image).paint(p, QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)),
                                            CoolDarkPalette::textTertiary);
        }
        p.restore();
        p.setPen(QPen(CoolDarkPalette::border, 1));
        p.drawPath(continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7));
        return true;
    }
    if (watched == m_nameField->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With the cursor in the name field the keys go to the line edit first, so keyPressEvent()
        // alone would not be enough. The name needs no saving at this point, since each change is
        // already in the model.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            Q_EMIT done();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Centres the card at its fixed width. The wrapping labels make its height depend on that width;
// heightForWidth() gives -1 when the layout has no such dependence, and the size hint is used
// instead.
void ScheduleDetailModal::placeCard()
{
    const int height = m_card->heightForWidth(cardWidth) > 0 ? m_card->heightForWidth(cardWidth)
                                                              : m_card->sizeHint().height();
    m_card->setGeometry((width() - cardWidth) / 2, (this->height() - height) / 2, cardWidth, height);
}

void ScheduleDetailModal::resizeEvent(QResizeEvent*)
{
    placeCard();
}

// The shadow is drawn by the modal, because the card cannot paint outside its own rectangle. Child
// widgets are painted after their parent, so the card lies on top of it.
void ScheduleDetailModal::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), CoolDarkPalette::black55);
    ShadowPainter::paint(p, continuousRoundedRect(QRectF(m_card->geometry()), kCardRadius), CoolDarkPalette::black40,
                         20);
}

// Accepting the press keeps it from reaching the editor underneath. Presses that the card's
// children ignore also arrive here, so the position decides: only one beside the card closes the
// modal.
void ScheduleDetailModal::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()))
        Q_EMIT done();
}

void ScheduleDetailModal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Q_EMIT done();
    // Accepted for all keys, so that none reaches the widgets behind the modal through its parent.
    event->accept();
}

} // namespace lunessa
