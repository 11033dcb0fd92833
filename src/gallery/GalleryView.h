#pragma once

#include "gallery/GalleryModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace lunessa {

class AppNavigation;
class ConfirmationSheet;
class NameSheet;
class GalleryBanner;
class GalleryContent;
class GalleryEngine;
class GalleryHeader;
class GallerySidebar;
class LegacyImportBanner;
class ThumbnailPassGate;
class ToastOverlay;
class WallpaperManager;

// The file panels the gallery opens. Each returns the chosen path, or an
// empty string when the user cancelled.
struct GalleryPanels {
    // An archive file or an earlier library folder to import.
    std::function<QString()> chooseImportPath;
    // Where to save an export: (proposed file name, message) -> path.
    std::function<QString(const QString& fileName, const QString& message)> chooseExportPath;
    // The folder of the earlier library, starting in the given folder.
    std::function<QString(const QString& startFolder)> chooseLegacyImportFolder;

    // Non-native dark file dialogs.
    static GalleryPanels fileDialogs(QWidget* parent);
};

// The home screen of the main window: the sidebar of type filters and the
// main column with the header, the banners (engine error, earlier library,
// thumbnail failure) and the content area, plus the toast, the delete
// confirmation and the rename dialog.
class GalleryView : public QWidget {
    Q_OBJECT

public:
    // The gate is the application's one gate; the engine, the navigation and
    // the gate must outlive the view.
    GalleryView(GalleryEngine& engine, AppNavigation& navigation, ThumbnailPassGate& gate,
                GalleryModel::Settings settings = {}, QWidget* parent = nullptr);
    // Over the application's engine. The gallery shows files in the file
    // manager through the engine's workspace unless the settings name one.
    GalleryView(WallpaperManager& manager, AppNavigation& navigation, ThumbnailPassGate& gate,
                GalleryModel::Settings settings = {}, QWidget* parent = nullptr);
    ~GalleryView() override;

    GalleryModel& model() const { return *m_model; }
    GallerySidebar* sidebar() const { return m_sidebar; }
    GalleryHeader* header() const { return m_header; }
    GalleryContent* content() const { return m_content; }
    GalleryBanner* errorBanner() const { return m_errorBanner; }
    GalleryBanner* failureBanner() const { return m_failureBanner; }
    // Made when it is first asked for or first shown: most libraries never need it.
    LegacyImportBanner* legacyBanner();
    ToastOverlay* toast() const { return m_toast; }
    // The sheets shown while a preset waits for deletion or a new name (none otherwise).
    ConfirmationSheet* deleteDialog() const;
    NameSheet* renameDialog() const;

    void setPanels(GalleryPanels panels) { m_panels = std::move(panels); }

    void presentImportPanel();
    void presentExportPanel(const QList<SavedPreset>& presets);
    void importLegacyFromBanner();

Q_SIGNALS:
    // The Settings button was clicked: the application opens its settings window.
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void syncLegacyBanner();
    void syncDialogs();

    GalleryModel* m_model = nullptr;
    GalleryPanels m_panels;
    GallerySidebar* m_sidebar = nullptr;
    GalleryHeader* m_header = nullptr;
    GalleryContent* m_content = nullptr;
    GalleryBanner* m_errorBanner = nullptr;
    GalleryBanner* m_failureBanner = nullptr;
    LegacyImportBanner* m_legacyBanner = nullptr;
    QVBoxLayout* m_main = nullptr;
    ToastOverlay* m_toast = nullptr;
    QPointer<ConfirmationSheet> m_deleteDialog;
    QPointer<NameSheet> m_renameDialog;
};

} // namespace lunessa
