#pragma once

#include "editor/SaveDialog.h"
#include "editor/ScheduleDetailModal.h"
#include "model/WallpaperType.h"
#include "platform/system/Clock.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace lunessa {

class AppNavigation;
class EditorButton;
class EditorCanvasHost;
class EditorInspector;
class EditorModel;
class ToastOverlay;
class WallpaperManager;

// The editor screen: a header bar (back to the gallery, the title, Preview,
// Save, Save & Apply) over the canvas column and the inspector column, the
// save dialog above it while open, and the notices at the top. It loads the
// saved preset or the pending images when first shown.
class EditorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 38;
    static constexpr int kInspectorWidth = 340;
    static constexpr int kToastTopPadding = 70;

    // presetId: the saved preset to edit, none for a new wallpaper of initialType.
    EditorView(WallpaperManager& manager, AppNavigation& navigation, std::optional<QUuid> presetId,
               WallpaperType initialType, QWidget* parent = nullptr, Clock& clock = systemClock());

    EditorModel& model() const { return *m_model; }
    EditorCanvasHost* canvasHost() const { return m_canvasHost; }
    EditorInspector* inspector() const { return m_inspectorContent; }
    EditorButton* galleryButton() const { return m_gallery; }
    EditorButton* previewButton() const { return m_preview; }
    EditorButton* saveButton() const { return m_save; }
    QWidget* saveAndApplyButton() const { return m_saveAndApply; }
    QString shownTitle() const;
    SaveDialog* saveDialog() const { return m_saveDialog; }
    ToastOverlay* toastOverlay() const { return m_toast; }
    // The strip under the header that tells of a failed save until dismissed
    // or saved again; its text, empty while it is hidden.
    QWidget* saveFailureBanner() const { return m_failure; }
    QString shownSaveFailure() const;
    EditorButton* dismissSaveFailureButton() const { return m_dismissFailure; }
    // The canvas and inspector: they take no input while the editor leaves.
    QWidget* workArea() const { return m_workArea; }

    // The header's actions.
    void backToGallery();
    void openSaveDialog(bool applyOnSave);
    void cancelSaveDialog();
    void confirmSaveDialog(const QString& name);
    // The schedule entry modal of a variant: opened by a schedule row.
    void openScheduleEntry(int index);
    void removeScheduleEntry(int index);
    void closeScheduleEntry();
    std::optional<int> editingScheduleIndex() const { return m_editingScheduleIndex; }
    ScheduleDetailModal* scheduleModal() const { return m_scheduleModal; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    void refreshHeader();
    void syncScheduleModal();
    QWidget* buildSaveFailureBanner();
    void refreshSaveFailure();

    EditorModel* m_model = nullptr;
    QLabel* m_title = nullptr;
    EditorButton* m_gallery = nullptr;
    EditorButton* m_preview = nullptr;
    EditorButton* m_save = nullptr;
    QWidget* m_saveAndApply = nullptr;
    QWidget* m_canvasColumn = nullptr;
    QWidget* m_workArea = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    EditorButton* m_dismissFailure = nullptr;
    EditorCanvasHost* m_canvasHost = nullptr;
    QScrollArea* m_inspector = nullptr;
    EditorInspector* m_inspectorContent = nullptr;
    QPointer<SaveDialog> m_saveDialog;
    ToastOverlay* m_toast = nullptr;
    std::optional<int> m_editingScheduleIndex;
    QPointer<ScheduleDetailModal> m_scheduleModal;
    bool m_loaded = false;
};

} // namespace lunessa
