/*
 * Builds a column of editing controls for a wallpaper and keeps it in step with the EditorModel
 * and the bezel settings. An edit is sent to the model or the settings, and their change signals
 * then run refresh() or refreshBezels(), which write the stored state back into the widgets.
 * refresh() rebuilds the rows that depend on the wallpaper type only when a signature of their
 * contents has changed; refreshBezels() compares the display ids in a similar way. Replaced
 * widgets are hidden and deleted later, because one of them may be the sender of the signal being
 * handled.
 */
#include "editor/EditorInspector.h"

#include "editor/BezelFieldRow.h"
#include "editor/EditorModel.h"
#include "editor/ImageRow.h"
#include "editor/InspectorField.h"
#include "editor/NativeCheckbox.h"
#include "editor/NativeRange.h"
#include "editor/NativeSelect.h"
#include "engine/WallpaperManager.h"
#include "model/ClockTimeText.h"
#include "model/ImageFiles.h"
#include "model/LibraryFileNames.h"
#include "model/RotatingSchedule.h"
#include "platform/system/Translations.h"
#include "ui/AppIcon.h"
#include "ui/BusyIndicator.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Easing.h"
#include "ui/HoverReader.h"
#include "ui/IconImage.h"
#include "ui/Typography.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace lunessa {

namespace {

// Changes only the two text roles of the widget's own palette. setColor without a group sets the
// active, inactive and disabled colours alike, so a disabled widget keeps this colour too.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

// The font is set here, so a caller may measure the label straight away, as rebuildDisplayRows()
// does to shorten a display's name.
QLabel* text(const QString& content, TextStyle style, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(content, parent);
    l->setFont(Typography::font(style, weight));
    setTextColour(l, colour);
    return l;
}

// "Add time slot": plus icon and text over a hover fill with an inner outline.
class AddSlotButton : public QAbstractButton {
public:
    explicit AddSlotButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(lunessa::tr("Add time slot"));
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_hover = new HoverReader(this);
        // The hover look fades in and out (ease-in-out, 0.12 s).
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(120);
        m_animation->setEasingCurve(Easing::easeInOut());
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toReal();
            update();
        });
        // The fade starts from the progress reached so far, so a pointer that leaves at 0.4 fades
        // from 0.4 to 0 without a jump. The stop is needed because start() does nothing on an
        // animation that is still running.
        connect(m_hover, &HoverReader::hoveredChanged, this, [this](bool hovered) {
            m_animation->stop();
            m_animation->setStartValue(m_progress);
            m_animation->setEndValue(hovered ? 1.0 : 0.0);
            m_animation->start();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter's opacity applies to everything drawn after it, so a pressed button dims as
        // a whole: fill, outline, icon and text.
        if (isDown())
            p.setOpacity(0.75);
        const qreal h = m_progress;
        // The 1-wide outline is centred on its path, so the path lies half a unit inside the edge
        // to keep the line from being cut off. A 200 by 40 button gives a shape of 199 by 39
        // starting at (0.5, 0.5).
        const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(inner, 9);
        if (h > 0)
            p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::white5, h));
        p.setPen(QPen(mix(CoolDarkPalette::border, CoolDarkPalette::borderStrong, h), 1));
        p.drawPath(shape);
        // Icon and text share one colour that follows the hover progress. The icon spans x 10 to
        // 22, the text starts at 30 and ends 10 before the right edge; at the fixed height of 40
        // the icon's top is at 14.
        const QColor colour = mix(CoolDarkPalette::textTertiary, CoolDarkPalette::textSecondary, h);
        iconImage(AppIcon::plus).paint(p, QRectF(10, (height() - 12) / 2.0, 12, 12), colour);
        p.setFont(Typography::font(TextStyle::callout, QFont::Medium));
        p.setPen(colour);
        p.drawText(QRectF(30, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    // Linear blend of each channel, alpha included, so translucent colours fade evenly: t = 0
    // gives a, t = 1 gives b, and alphas 0.1 and 0.3 at t = 0.5 give 0.2. t is the hover progress
    // and is not clamped here.
    static QColor mix(const QColor& a, const QColor& b, qreal t)
    {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }

    HoverReader* m_hover = nullptr;
    QVariantAnimation* m_animation = nullptr;
    qreal m_progress = 0;
};

} // namespace

// ---- EditorInspector ----

EditorInspector::EditorInspector(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(model.manager().settings())
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(28, 28, 28, 28);
    m_column->setSpacing(0);

    m_typeSelect = new NativeSelect(this);
    m_typeSelect->setOptions({{int(WallpaperType::standard), lunessa::tr("Static")},
                              {int(WallpaperType::appearance), lunessa::tr("Light & Dark")},
                              {int(WallpaperType::dynamic), lunessa::tr("Dynamic")}});
    m_typeHint = inspectorHint(QString(), this);
    // The option values are the WallpaperType values as ints, so the chosen one is cast straight
    // back. refresh() uses the same numbers to set the selection.
    connect(m_typeSelect, &NativeSelect::chosen, this,
            [this](const QVariant& v) { m_model.changeType(WallpaperType(v.toInt())); });
    m_column->addWidget(new InspectorField(lunessa::tr("Type"), m_typeSelect, m_typeHint, this));
    m_column->addWidget(new InspectorDivider(this));

    // An empty placeholder that marks the position in the column. rebuildTypeRows() replaces it
    // with a filled widget, so the pointer must not be kept across a refresh.
    m_typeRows = new QWidget(this);
    m_column->addWidget(m_typeRows);
    // Shown while image files decode on a worker (large photographs take seconds).
    m_loadingSign = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(m_loadingSign);
    loadingRow->setContentsMargins(0, 0, 0, 8);
    loadingRow->setSpacing(8);
    loadingRow->addWidget(new BusyIndicator(CoolDarkPalette::textSecondary, 14, m_loadingSign));
    loadingRow->addWidget(inspectorHint(lunessa::tr("Reading image…"), m_loadingSign), 1);
    m_loadingSign->setVisible(m_model.isLoadingImages());
    m_column->addWidget(m_loadingSign);
    connect(&m_model, &EditorModel::isLoadingImagesChanged, this,
            [this] { m_loadingSign->setVisible(m_model.isLoadingImages()); });
    m_column->addWidget(new InspectorDivider(this));

    auto* zoom = new QWidget(this);
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(12);
    // Zoom runs from 50 % to 300 %. The percent label beside it has a fixed width, so the slider
    // does not change length when the text goes from "95%" to "100%".
    m_zoomSlider = new NativeRange(0.5, 3.0, 0.05, zoom);  // 5 % a key
    m_zoomPercent = text(QString(), TextStyle::callout, QFont::Medium, CoolDarkPalette::textPrimary, zoom);
    m_zoomPercent->setFixedWidth(40);
    m_zoomPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomRow->addWidget(m_zoomSlider, 1);
    zoomRow->addWidget(m_zoomPercent);
    connect(m_zoomSlider, &NativeRange::valueEdited, this, [this](double v) { m_model.setSelectedScale(v); });
    m_column->addWidget(new InspectorField(lunessa::tr("Zoom"), zoom, nullptr, this));
    m_column->addWidget(new InspectorDivider(this));

    m_mirror = new NativeCheckbox(lunessa::tr("Mirror horizontally"), this);
    // The new state is the inverse of the model's, not the button's own. The tick is then set from
    // the model in refresh().
    connect(m_mirror, &QAbstractButton::clicked, this,
            [this] { m_model.setSelectedIsFlipped(!m_model.selectedIsFlipped()); });
    m_column->addWidget(new InspectorField(lunessa::tr("Orientation"), m_mirror, nullptr, this));

    // Display bezels: only with two or more displays.
    m_bezelBlock = new QWidget(this);
    auto* bezelColumn = new QVBoxLayout(m_bezelBlock);
    bezelColumn->setContentsMargins(0, 0, 0, 0);
    bezelColumn->setSpacing(0);
    bezelColumn->addWidget(new InspectorDivider(m_bezelBlock));
    auto* section = new QWidget(m_bezelBlock);
    auto* sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(14);
    m_allDisplays = new QWidget(section);
    auto* allColumn = new QVBoxLayout(m_allDisplays);
    allColumn->setContentsMargins(0, 0, 0, 0);
    allColumn->setSpacing(6);
    // One row for the left and right edges, then one for top and bottom. Each row gets a reader
    // and a writer for the settings; `horizontal` is captured by value because the closures
    // outlive the loop.
    for (bool horizontal : {true, false}) {
        allColumn->addWidget(new BezelFieldRow(
            horizontal ? lunessa::tr("Horizontal") : lunessa::tr("Vertical"),
            [this, horizontal] { return allDisplaysBezel(horizontal); },
            [this, horizontal](double v) { setAllDisplaysBezel(horizontal, v); }, m_allDisplays));
    }
    sectionColumn->addWidget(m_allDisplays);
    m_perDisplay = new NativeCheckbox(lunessa::tr("Set per display"), section);
    // As with the mirror box, the click asks for the inverse of the stored setting, and
    // refreshBezels() sets the tick from what was stored.
    connect(m_perDisplay, &QAbstractButton::clicked, this,
            [this] { setBezelPerDisplay(!m_settings.bezelPerDisplay()); });
    sectionColumn->addWidget(m_perDisplay);
    m_displayRows = new QWidget(section);
    new QVBoxLayout(m_displayRows);
    m_displayRows->layout()->setContentsMargins(0, 0, 0, 0);
    m_displayRows->layout()->setSpacing(14);
    sectionColumn->addWidget(m_displayRows);
    bezelColumn->addWidget(new InspectorField(
        lunessa::tr("Display bezels"), section,
        inspectorHint(lunessa::tr("Frame width around each panel: horizontal for the left and right edges, "
                                  "vertical for top and bottom.")),
        m_bezelBlock));
    m_column->addWidget(m_bezelBlock);
    // Spare height collects below the last field, so the fields stay together at the top.
    m_column->addStretch(1);

    // The starting point for the comparison in the handler below; without it the first signal
    // could not be told from a real change.
    m_seenBezelWidths = m_settings.bezelWidths();
    connect(&m_settings, &AppSettings::bezelWidthsChanged, this, [this] {
        // The engine rebuilds the spread canvas from the new bezels.
        const AppSettings::BezelWidths now = m_settings.bezelWidths();
        // Stops signals that bring the same widths, which would otherwise rebuild the canvas for
        // nothing.
        if (now == m_seenBezelWidths)
            return;
        // Stored before refreshScreens() runs, so a nested signal with the same widths ends at the
        // check above.
        m_seenBezelWidths = now;
        // isVisibleTo() asks whether the block itself is left unhidden, even while the inspector
        // is not on screen. The block is shown for two or more displays, so with a single one a
        // new width does not refresh the screens.
        if (m_bezelBlock->isVisibleTo(this))
            m_model.manager().refreshScreens();
        refreshBezels();
    });
    connect(&m_settings, &AppSettings::bezelPerDisplayChanged, this, &EditorInspector::refreshBezels);
    connect(&m_model.manager(), &WallpaperManager::connectedScreensChanged, this, &EditorInspector::refreshBezels);
    connect(&m_model, &EditorModel::changed, this, &EditorInspector::refresh);
    // The first fill. It comes after all controls exist, since both calls write to them without
    // null checks.
    refresh();
    refreshBezels();
}

// Plain digits without group separators, joined by a multiplication sign: a size of 3840 by 2160
// gives "3840×2160".
QString EditorInspector::pixelSizeText(QSize size)
{
    return QStringLiteral("%1\u00D7%2").arg(qint64(size.width())).arg(qint64(size.height()));
}

// Whole numbers only, with halves going away from zero: 12.4 becomes 12 and 12.5 becomes 13. Both
// bezel setters pass typed values through here before storing them.
double EditorInspector::roundedBezel(double value)
{
    return std::round(value);
}

// Runs on every change of the model. The type rows are rebuilt only when their signature differs;
// otherwise the existing rows stay and only schedule titles are updated, so renaming a slot does
// not replace its row. Zoom and mirror are not in the signature because their controls are written
// here each time.
void EditorInspector::refresh()
{
    const WallpaperType type = m_model.wallpaperType();
    m_typeSelect->setSelection(int(type));
    m_typeHint->setText(summary(type));
    const QString signature = typeRowsSignature();
    if (signature != m_typeRowsSignature) {
        m_typeRowsSignature = signature;
        rebuildTypeRows();
    } else {
        renameScheduleRows();
    }
    m_zoomSlider->setValue(m_model.selectedScale());
    // Rounded, not cut off: 1.15 * 100 is slightly below 115 in floating point and would show as
    // 114%.
    m_zoomPercent->setText(lunessa::tr("%1%").arg(std::llround(m_model.selectedScale() * 100)));
    m_mirror->setChecked(m_model.selectedIsFlipped());
}

// Joins what the type rows are built from. Anything new that a row shows must be added here, or be
// updated in place as names are, or the row will keep its old content. No rotation is written as
// -1, which keeps it apart from any real interval.
QString EditorInspector::typeRowsSignature() const
{
    QStringList parts{QString::number(int(m_model.wallpaperType())),
                      QString::number(m_model.selectedVariantIndex()),
                      QString::number(m_model.rotationMinutes().value_or(-1))};
    for (int i = 0; i < m_model.variants().size(); ++i) {
        const TimeVariant& v = m_model.variants()[i];
        parts << v.id.toString() << v.imageFilename << QString::number(v.hour) << QString::number(v.minute);
    }
    // The cache key changes when a picture's pixels are replaced, so a new thumbnail causes a
    // rebuild even if the file name is the same.
    for (const EditorModel::Picture& picture : m_model.pictures())
        parts << QString::number(picture.thumbnail.cacheKey());
    return parts.join(QLatin1Char('|'));
}

// The map goes from variant index to row and is filled only for the dynamic type, so for the
// others this does nothing. Names are left out of the signature and handled here; the subtitle
// holds the time, which is in the signature, and is kept as it is.
void EditorInspector::renameScheduleRows()
{
    const QList<TimeVariant>& variants = m_model.variants();
    for (auto it = m_scheduleRows.cbegin(); it != m_scheduleRows.cend(); ++it) {
        const int i = it.key();
        // A row whose index is past the end of the list has no variant to take a name from.
        if (i >= variants.size())
            continue;
        const QString name = variants[i].name.isEmpty() ? m_model.defaultVariantName(i) : variants[i].name;
        if (it.value()->shownTitle() != name)
            it.value()->setTexts(name, it.value()->subtitle());
    }
}

// Searches the current m_typeRows at any depth. Rows of a replaced widget that still wait for
// deletion are not under it, so they are not returned.
QList<ImageRow*> EditorInspector::imageRows() const
{
    return m_typeRows->findChildren<ImageRow*>();
}

// Swaps in a new container at the same place in the column and fills it for the current type. Row
// handlers capture variant indices by value; these stay right because adding, removing or
// reordering variants changes the ids in the signature and leads here again.
void EditorInspector::rebuildTypeRows()
{
    // The old rows go after the event that replaced them (a row's own click may be running).
    QWidget* old = m_typeRows;
    m_typeRows = new QWidget(this);
    // The layout hands back the old widget's item; it is ours to delete.
    delete m_column->replaceWidget(old, m_typeRows);
    old->hide();
    old->deleteLater();
    // These pointed into the old container. The ones the current type does not need stay null, so
    // they must be checked before use.
    m_rotationSelect = nullptr;
    m_rotationHint = nullptr;
    m_scheduleHint = nullptr;
    m_addSlot = nullptr;
    m_scheduleRows.clear();

    auto* column = new QVBoxLayout(m_typeRows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<EditorModel::Picture>& images = m_model.pictures();
    const QList<TimeVariant>& variants = m_model.variants();

    switch (m_model.wallpaperType()) {
    case WallpaperType::standard: {
        auto* row = new ImageRow;
        if (!images.isEmpty())
            row->setThumb(images.first().thumbnail);
        // Without a variant the title stays empty; a variant whose file yields no display name is
        // called "Untitled".
        QString title;
        if (!variants.isEmpty()) {
            title = displayName(variants.first().imageFilename);
            if (title.isEmpty())
                title = lunessa::tr("Untitled");
        }
        row->setTexts(title, images.isEmpty() ? lunessa::tr("Choose image…") : pixelSizeText(images.first().pixelSize));
        row->setSelected(!images.isEmpty());
        // The model is asked at the time of the click: with a picture the row selects it, without
        // one it asks for images to be chosen.
        connect(row, &QAbstractButton::clicked, this, [this] {
            if (!m_model.pictures().isEmpty())
                m_model.setSelectedVariantIndex(0);
            else
                Q_EMIT chooseImagesRequested();
        });
        column->addWidget(new InspectorField(lunessa::tr("Image"), row, nullptr, m_typeRows));
        break;
    }
    case WallpaperType::appearance: {
        auto* rows = new QWidget;
        auto* list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(6);
        // Both rows are always present: index 0 is Light and index 1 is Dark. With one image,
        // Light shows its size and Dark shows "Choose image…", and a click on Dark requests
        // images.
        for (int i = 0; i < 2; ++i) {
            const bool filled = i < images.size();
            auto* row = new ImageRow(rows);
            if (filled)
                row->setThumb(images[i].thumbnail);
            row->setTexts(i == 0 ? lunessa::tr("Light") : lunessa::tr("Dark"),
                          filled ? pixelSizeText(images[i].pixelSize) : lunessa::tr("Choose image…"));
            row->setSelected(filled && i == m_model.selectedVariantIndex());
            connect(row, &QAbstractButton::clicked, this, [this, i] {
                if (i < m_model.pictures().size())
                    m_model.setSelectedVariantIndex(i);
                else
                    Q_EMIT chooseImagesRequested();
            });
            list->addWidget(row);
        }
        column->addWidget(new InspectorField(lunessa::tr("Images"), rows, nullptr, m_typeRows));
        break;
    }
    case WallpaperType::dynamic: {
        m_rotationSelect = new NativeSelect;
        // The value 0 stands for no rotation, where each slot has its own time. It is turned back
        // into an empty optional when chosen.
        NativeSelect::Options options{{0, lunessa::tr("At set times")}};
        // The intervals are asked for at least two images, so an empty or single-image schedule
        // gets the same choices as one with two.
        for (int m : rotationOptions(std::max(int(variants.size()), 2)))
            options.append({m, rotationLabel(m)});
        m_rotationSelect->setOptions(options);
        m_rotationSelect->setSelection(m_model.rotationMinutes().value_or(0));
        connect(m_rotationSelect, &NativeSelect::chosen, this, [this](const QVariant& v) {
            const int minutes = v.toInt();
            // The interval is stored before applyRotation() runs. Storing it alters the signature,
            // so the select that sent this signal may already be replaced here; only its deferred
            // deletion keeps it alive until the handler returns.
            m_model.setRotationMinutes(minutes == 0 ? std::nullopt : std::optional<int>(minutes));
            m_model.applyRotation();
        });
        const std::optional<int> rotation = m_model.rotationMinutes();
        m_rotationHint = inspectorHint(
            rotation ? lunessa::tr("Each image shows for %1, in the order below. The turns start again at midnight.")
                           .arg(rotationDurationText(*rotation))
                     : lunessa::tr("Each image starts at the time you give it."));
        column->addWidget(new InspectorField(lunessa::tr("Change"), m_rotationSelect, m_rotationHint, m_typeRows));
        column->addWidget(new InspectorDivider(m_typeRows));

        auto* schedule = new QWidget;
        auto* list = new QVBoxLayout(schedule);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(6);
        // i is the variant's index and not the row's position: with a display order of 2, 0, 1 the
        // top row edits variant 2. The click handlers and m_scheduleRows use the same index.
        for (int i : m_model.displayOrder()) {
            auto* row = new ImageRow(schedule);
            // There can be fewer pictures than variants; such a row is still shown, without a
            // thumbnail.
            if (i < images.size())
                row->setThumb(images[i].thumbnail);
            const QString name = variants[i].name.isEmpty() ? m_model.defaultVariantName(i) : variants[i].name;
            row->setTexts(name, formatClockTime(variants[i].hour, variants[i].minute, QLocale()));
            row->setSelected(i == m_model.selectedVariantIndex());
            row->setDeletable(true);
            m_scheduleRows.insert(i, row);
            connect(row, &QAbstractButton::clicked, this, [this, i] {
                // The entry is selected before it is requested, so a receiver of the signal finds
                // the model already on it.
                m_model.setSelectedVariantIndex(i);
                Q_EMIT scheduleEntryRequested(i);
            });
            // The index is used only for the removal. After it the later variants may have other
            // indices, and applyRotation() then works on the shortened list.
            connect(row, &ImageRow::removeRequested, this, [this, i] {
                m_model.removeVariant(i);
                m_model.applyRotation();
            });
            list->addWidget(row);
        }
        auto* add = new AddSlotButton(schedule);
        m_addSlot = add;
        connect(add, &QAbstractButton::clicked, this, &EditorInspector::chooseImagesRequested);
        list->addWidget(add);
        // The count passed to tr() fills %n and picks the plural form. With no slots the hint
        // stays null and the field gets none.
        if (!variants.isEmpty())
            m_scheduleHint = inspectorHint(lunessa::tr("%n time slots", int(variants.size())));
        column->addWidget(new InspectorField(lunessa::tr("Schedule"), schedule, m_scheduleHint, m_typeRows));
        break;
    }
    }
    // A child created after its parent is on screen stays hidden until shown; in the constructor
    // it simply appears together with the parent.
    m_typeRows->show();
    // The column's size follows the new rows at once (the scroll area reads it).
    m_column->activate();
    updateGeometry();
}

// ---- Bezels ----

double EditorInspector::allDisplaysBezel(bool horizontal) const
{
    // The first display speaks for all of them in the shared fields; without displays the value is
    // 0.
    const QList<DisplayInfo>& screens = m_model.manager().connectedScreens();
    if (screens.isEmpty())
        return 0;
    const Bezel b = m_settings.bezel(screens.first().displayID);
    return horizontal ? b.horizontal : b.vertical;
}

void EditorInspector::setAllDisplaysBezel(bool horizontal, double value)
{
    // A copy, because a changed width can reach refreshScreens() through the handler in the
    // constructor, and the manager's list may then change while this loop runs.
    const QList<DisplayInfo> screens = m_model.manager().connectedScreens();
    if (screens.isEmpty())
        return;
    const double r = roundedBezel(value);
    for (const DisplayInfo& d : screens) {
        // Only the edited direction is replaced. Setting horizontal to 12 turns displays with 5/8
        // and 6/9 into 12/8 and 12/9, so different vertical widths survive.
        Bezel b = m_settings.bezel(d.displayID);
        (horizontal ? b.horizontal : b.vertical) = r;
        m_settings.setBezel(b.horizontal, b.vertical, d.displayID);
    }
}

// Reads the pair, replaces one direction and writes both back, since the settings take the two
// widths together.
void EditorInspector::setDisplayBezel(quint32 displayID, bool horizontal, double value)
{
    Bezel b = m_settings.bezel(displayID);
    (horizontal ? b.horizontal : b.vertical) = roundedBezel(value);
    m_settings.setBezel(b.horizontal, b.vertical, displayID);
}

void EditorInspector::copyFirstBezelToAll()
{
    const QList<DisplayInfo> screens = m_model.manager().connectedScreens();
    if (screens.isEmpty())
        return;
    const Bezel first = m_settings.bezel(screens.first().displayID);
    // Starts at 1 because the first display is the source.
    for (qsizetype i = 1; i < screens.size(); ++i)
        m_settings.setBezel(first.horizontal, first.vertical, screens[i].displayID);
}

void EditorInspector::setBezelPerDisplay(bool perDisplay)
{
    // Going back to shared widths discards the separate ones in favour of the first display's. The
    // copy comes before the switch, so when the mode's change signal runs refreshBezels() the
    // displays already agree with the shared fields.
    if (!perDisplay)
        copyFirstBezelToAll();
    m_settings.setBezelPerDisplay(perDisplay);
}

// Covers the shared rows and the per-display rows. Rows that rebuildDisplayRows() has hidden are
// still found until the event loop deletes them.
QList<BezelFieldRow*> EditorInspector::bezelFieldRows() const
{
    return m_bezelBlock->findChildren<BezelFieldRow*>();
}

void EditorInspector::refreshBezels()
{
    const QList<DisplayInfo>& screens = m_model.manager().connectedScreens();
    m_bezelBlock->setVisible(screens.size() >= 2);
    const bool perDisplay = m_settings.bezelPerDisplay();
    m_perDisplay->setChecked(perDisplay);
    m_allDisplays->setEnabled(!perDisplay);
    // While widths are set per display the shared rows are disabled and drawn at 40 %. The effect
    // is created only if none is there, so repeated refreshes reuse it; setting null makes the
    // widget delete it.
    if (perDisplay && !m_allDisplays->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(m_allDisplays);
        dim->setOpacity(0.4);
        m_allDisplays->setGraphicsEffect(dim);
    } else if (!perDisplay) {
        m_allDisplays->setGraphicsEffect(nullptr);
    }
    QList<quint32> ids;
    for (const DisplayInfo& d : screens)
        ids.append(d.displayID);
    // The comparison includes the order: ids 1, 2 becoming 2, 1 rebuild the blocks so that they
    // follow the manager's list.
    if (perDisplay != m_displayRowsShown || ids != m_displayRowIds)
        rebuildDisplayRows();
    for (BezelFieldRow* row : bezelFieldRows())
        row->refresh();
}

void EditorInspector::rebuildDisplayRows()
{
    m_displayRowsShown = m_settings.bezelPerDisplay();
    m_displayRowIds.clear();
    // Only the direct children, one block per display; labels and fields go with their block.
    // Hiding takes them out of the layout at once, and the delayed deletion lets a field that is
    // still sending a signal finish.
    for (QWidget* child : m_displayRows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    if (!m_displayRowsShown)
        return;
    for (const DisplayInfo& d : m_model.manager().connectedScreens()) {
        m_displayRowIds.append(d.displayID);
        auto* block = new QWidget(m_displayRows);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        QLabel* name = text(d.screen.localizedName, TextStyle::callout, QFont::Medium, CoolDarkPalette::textPrimary,
                            block);
        // Shortened in the middle to at most 280 pixels in the label's own font, so both the start
        // and the end of a long name stay readable.
        name->setText(name->fontMetrics().elidedText(d.screen.localizedName, Qt::ElideMiddle, 280));
        column->addWidget(name);
        // The closures below outlive the loop and the list, so they keep the id and not a
        // reference to the display.
        const quint32 id = d.displayID;
        for (bool horizontal : {true, false}) {
            column->addWidget(new BezelFieldRow(
                horizontal ? lunessa::tr("Horizontal") : lunessa::tr("Vertical"),
                [this, id, horizontal] {
                    const Bezel b = m_settings.bezel(id);
                    return horizontal ? b.horizontal : b.vertical;
                },
                [this, id, horizontal](double v) { setDisplayBezel(id, horizontal, v); }, block));
        }
        m_displayRows->layout()->addWidget(block);
    }
}

} // namespace lunessa
