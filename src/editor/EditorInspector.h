#pragma once

#include "model/AppSettings.h"
#include "model/WallpaperType.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>


class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace lunessa {

class BezelFieldRow;
class EditorModel;
class ImageRow;
class InspectorField;
class NativeCheckbox;
class NativeRange;
class NativeSelect;

// The editor's inspector column: Type, the image rows of the type (or, for a
// dynamic wallpaper, Change and Schedule), Zoom, Orientation and, with two or
// more displays, Display bezels.
class EditorInspector : public QWidget {
    Q_OBJECT

public:
    explicit EditorInspector(EditorModel& model, QWidget* parent = nullptr);

    // "6016×3384": the pixel size, truncated, with U+00D7.
    static QString pixelSizeText(QSize size);
    // Rounds half away from zero (the bezel fields store whole points).
    static double roundedBezel(double value);

    // Bezel bindings over the settings and the engine's connected displays.
    double allDisplaysBezel(bool horizontal) const;
    void setAllDisplaysBezel(bool horizontal, double value);
    void setDisplayBezel(quint32 displayID, bool horizontal, double value);
    void setBezelPerDisplay(bool perDisplay);
    void copyFirstBezelToAll();

    NativeSelect* typeSelect() const { return m_typeSelect; }
    NativeSelect* rotationSelect() const { return m_rotationSelect; }
    QList<ImageRow*> imageRows() const;
    QLabel* scheduleHint() const { return m_scheduleHint; }
    QLabel* rotationHint() const { return m_rotationHint; }
    QLabel* zoomPercent() const { return m_zoomPercent; }
    NativeRange* zoomSlider() const { return m_zoomSlider; }
    NativeCheckbox* mirrorCheckbox() const { return m_mirror; }
    QWidget* bezelRow() const { return m_bezelBlock; }
    QList<BezelFieldRow*> bezelFieldRows() const;

Q_SIGNALS:
    // A schedule row was clicked: its image is selected; open its entry.
    void scheduleEntryRequested(int index);
    void chooseImagesRequested();

private:
    void refresh();
    void rebuildTypeRows();
    // What the type rows are built from, less the schedule entries' names:
    // a change of a name alone renames its own row in place.
    QString typeRowsSignature() const;
    void renameScheduleRows();
    // The schedule's rows by variant index (a time-based wallpaper's only).
    QHash<int, ImageRow*> m_scheduleRows;
    void refreshBezels();
    void rebuildDisplayRows();

    EditorModel& m_model;
    AppSettings& m_settings;
    QVBoxLayout* m_column = nullptr;
    NativeSelect* m_typeSelect = nullptr;
    QLabel* m_typeHint = nullptr;
    QWidget* m_typeRows = nullptr;
    QWidget* m_loadingSign = nullptr;
    QString m_typeRowsSignature;
    NativeSelect* m_rotationSelect = nullptr;
    QLabel* m_rotationHint = nullptr;
    QLabel* m_scheduleHint = nullptr;
    QWidget* m_addSlot = nullptr;
    NativeRange* m_zoomSlider = nullptr;
    QLabel* m_zoomPercent = nullptr;
    NativeCheckbox* m_mirror = nullptr;
    QWidget* m_bezelBlock = nullptr;
    QWidget* m_allDisplays = nullptr;
    NativeCheckbox* m_perDisplay = nullptr;
    QWidget* m_displayRows = nullptr;
    QList<quint32> m_displayRowIds;
    bool m_displayRowsShown = false;
    AppSettings::BezelWidths m_seenBezelWidths;
};

} // namespace lunessa
