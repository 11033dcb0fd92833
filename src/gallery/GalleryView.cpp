/*
 * Puts together the gallery screen and links its widgets to one GalleryModel, which holds the
 * state. User actions go to the model as slots or through a file panel that yields a path; the
 * model's changed signal then runs sync, which sets banners, toast and sheets from the model
 * again. Sync can run at any time and as often as needed, since it compares or rebuilds from
 * current state. The legacy banner and the two sheets are made on demand, while the other widgets
 * exist before the first sync. Thumbnail work starts from the show event, once the first frame is
 * out.
 */
#include "gallery/GalleryView.h"
#include "ui/FirstFrame.h"

#include "engine/WallpaperManager.h"
#include "gallery/GalleryBanner.h"
#include "gallery/GalleryContent.h"
#include "gallery/GalleryEngine.h"
#include "gallery/GalleryHeader.h"
#include "gallery/GallerySidebar.h"
#include "gallery/LegacyImportBanner.h"
#include "gallery/ManagerGalleryEngine.h"
#include "gallery/PaintedButton.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/WallpaperArchive.h"
#include "platform/system/Translations.h"
#include "ui/AppIcon.h"
#include "ui/ConfirmationSheet.h"
#include "ui/CoolDarkTextField.h"
#include "ui/FilePanels.h"
#include "ui/NameSheet.h"
#include "ui/CoolDarkPalette.h"
#include "ui/LegacyFolderPanels.h"
#include "ui/SystemSymbol.h"
#include "ui/ToastOverlay.h"
#include "ui/Typography.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

namespace lunessa {

namespace P = CoolDarkPalette;

namespace {

constexpr const char* kArchiveFilter = "Lunessa wallpapers (*.lunessawallpapers)";

// A file dialog whose accept button also takes the folder that is open, so
// one panel can choose either an archive file or an earlier library folder.
class FileOrFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // The path that accept settled on, kept apart from selectedFiles() because a folder taken as
    // the answer may not be listed there. It stays empty while no choice has been accepted.
    QString chosen;

protected:
    void accept() override
    {
        // A typed name is opened as every file panel opens it: a folder is
        // browsed into, a file is taken.
        const auto* typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (typed && !typed->text().trimmed().isEmpty()) {
            // The base class may browse into a typed folder and leave the dialog open. The result
            // is therefore checked before a path is recorded, so browsing alone never counts as a
            // choice.
            QFileDialog::accept();
            if (result() == QDialog::Accepted)
                chosen = selectedFiles().value(0);
            return;
        }
        // Nothing typed: the accept button takes a selected folder (or the
        // open one) as the earlier library.
        const QString candidate = selectedFiles().value(0, directory().absolutePath());
        // With nothing selected, the candidate is the open directory. If /home/me/Old is open and
        // no entry is marked, that folder itself is chosen.
        if (QFileInfo(candidate).isDir()) {
            chosen = candidate;
            QDialog::accept(); // NOLINT(bugprone-parent-virtual-call): QFileDialog would browse into the folder
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted)
            chosen = selectedFiles().value(0);
    }
};

} // namespace

// The callbacks keep only the parent pointer and build a new dialog for each call, so the parent
// must live as long as the callbacks can be called. All three turn a cancelled dialog into an
// empty string, which the callers take as nothing to do.
GalleryPanels GalleryPanels::fileDialogs(QWidget* parent)
{
    GalleryPanels panels;
    panels.chooseImportPath = [parent]() -> QString {
        FileOrFolderDialog dialog(parent);
        // Needed for more than looks: the accept override and the lookup of the name field work on
        // Qt's own dialog widgets, which a native dialog does not use.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(lunessa::tr(kArchiveFilter));
        dialog.setWindowTitle(lunessa::tr("Choose a Lunessa wallpaper file, or the folder an earlier version kept "
                                          "your wallpapers in."));
        dialog.setLabelText(QFileDialog::Accept, lunessa::tr("Import"));
        FilePanels::prepare(dialog);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.chosen;
    };
    panels.chooseExportPath = [parent](const QString& fileName, const QString& message) -> QString {
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(lunessa::tr(kArchiveFilter));
        dialog.setDefaultSuffix(QStringLiteral("lunessawallpapers"));
        FilePanels::prepare(dialog);
        dialog.selectFile(fileName);
        dialog.setWindowTitle(message);
        dialog.setLabelText(QFileDialog::Accept, lunessa::tr("Export"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        QString path = dialog.selectedFiles().first();
        // The default suffix is added only to a name that has none, so another ending is handled
        // here. "Set.zip" becomes "Set.zip.lunessawallpapers", while "Set.LUNESSAWALLPAPERS" stays
        // as it is because case is ignored.
        if (!path.endsWith(QLatin1String(".lunessawallpapers"), Qt::CaseInsensitive))
            path += QLatin1String(".lunessawallpapers");
        return path;
    };
    panels.chooseLegacyImportFolder = [parent](const QString& startFolder) -> QString {
        return lunessa::chooseLegacyImportFolder(startFolder, parent).value_or(QString());
    };
    return panels;
}

GalleryView::GalleryView(GalleryEngine& engine, AppNavigation& navigation, ThumbnailPassGate& gate,
                         GalleryModel::Settings settings, QWidget* parent)
    : QWidget(parent)
{
    // Read before the settings are moved into the model on the next line. The toast takes the
    // clock by reference further down, so it must not be null.
    Clock* clock = settings.run.clock;
    m_model = new GalleryModel(engine, navigation, gate, std::move(settings), this);
    // Default panels, which setPanels can replace later. The handlers look at m_panels on each
    // use, so a replacement takes effect without new connections.
    m_panels = GalleryPanels::fileDialogs(this);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_sidebar = new GallerySidebar(*m_model, this);
    columns->addWidget(m_sidebar);
    connect(m_sidebar, &GallerySidebar::settingsClicked, this, &GalleryView::settingsRequested);

    auto* main = new QVBoxLayout;
    // Kept so that legacyBanner() can insert its widget into this column later.
    m_main = main;
    main->setSpacing(0);
    columns->addLayout(main, 1);
    m_header = new GalleryHeader(*m_model, this);
    main->addWidget(m_header);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, P::border);
    rule->setPalette(rulePalette);
    main->addWidget(rule);
    connect(m_header, &GalleryHeader::importChosen, this, &GalleryView::presentImportPanel);
    // The presets are read when the signal arrives, not now, so an export covers the library as it
    // is at that moment.
    connect(m_header, &GalleryHeader::exportAllChosen, this,
            [this] { presentExportPanel(m_model->engine().presets()); });

    m_errorBanner = new GalleryBanner(symbolImage(SystemSymbol::exclamationmarkTriangleFill), P::danger, {14, 14},
                                      P::withOpacity(P::danger, 0.12), lunessa::tr("Dismiss error"), this);
    main->addWidget(m_errorBanner);
    connect(m_errorBanner, &GalleryBanner::closeClicked, m_model, &GalleryModel::dismissError);

    m_failureBanner =
        new GalleryBanner(iconImage(AppIcon::image), P::textSecondary, {14, 14}, P::panel, lunessa::tr("Dismiss"), this);
    m_failureBanner->addActionButton(lunessa::tr("Try again"));
    main->addWidget(m_failureBanner);
    connect(m_failureBanner->actionButton(), &QAbstractButton::clicked, m_model, &GalleryModel::startThumbnailLoad);
    connect(m_failureBanner, &GalleryBanner::closeClicked, m_model, &GalleryModel::dismissFailure);

    m_content = new GalleryContent(*m_model, this);
    main->addWidget(m_content, 1);

    m_toast = toastOverlay(this, 70, std::nullopt, *clock);
    // Carries the toast's own changes back to the model, while sync carries the model's message to
    // the toast. The comparison in sync keeps the two from setting each other in turn.
    connect(m_toast, &ToastOverlay::messageChanged, m_model,
            [this](const std::optional<QString>& message) { m_model->setToastMessage(message); });

    // The gallery fills its window while it is shown, so its commands work
    // wherever the focus is in that window.
    auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(find, &QShortcut::activated, m_model, [this] { m_model->setSearchFocused(true); });
    auto* create = new QShortcut(QKeySequence::New, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(create, &QShortcut::activated, m_model, &GalleryModel::newWallpaper);

    // Focus leaving the search field stays in the gallery, so Escape still reaches it.
    setFocusPolicy(Qt::ClickFocus);
    connect(m_model, &GalleryModel::searchFocusedChanged, this, [this](bool focused) {
        // Focus is taken only when no widget has it or when it went outside the gallery. If the
        // user moved to another control inside the gallery, that control keeps it.
        if (!focused && (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget())))
            setFocus(Qt::OtherFocusReason);
    });

    connect(m_model, &GalleryModel::exportRequested, this, &GalleryView::presentExportPanel);
    connect(m_model, &GalleryModel::changed, this, &GalleryView::sync);
    // Has to come last: sync uses the banners, the toast and the column layout made above.
    sync();
}

namespace {

// Fills in the engine's workspace only where the caller named none, so an explicit choice wins.
// The pointer is borrowed from the manager's services, which keep ownership.
GalleryModel::Settings withEngineWorkspace(GalleryModel::Settings settings, WallpaperManager& manager)
{
    if (!settings.workspace)
        settings.workspace = manager.services().workspace.get();
    return settings;
}

} // namespace

// The adapter must exist before the main constructor can run, and at that point this object cannot
// yet be a parent. It is therefore created without one and adopted in the body, after the
// delegated constructor has finished.
GalleryView::GalleryView(WallpaperManager& manager, AppNavigation& navigation, ThumbnailPassGate& gate,
                         GalleryModel::Settings settings, QWidget* parent)
    : GalleryView(*new ManagerGalleryEngine(manager), navigation, gate,
                  withEngineWorkspace(std::move(settings), manager), parent)
{
    // The adapter made above belongs to this view.
    m_model->engine().setParent(this);
}

GalleryView::~GalleryView() = default;

// Defined here rather than in the header because QPointer casts from QObject to the sheet type,
// and that needs the complete class.
ConfirmationSheet* GalleryView::deleteDialog() const
{
    return m_deleteDialog;
}

NameSheet* GalleryView::renameDialog() const
{
    return m_renameDialog;
}

void GalleryView::sync()
{
    GalleryEngine& engine = m_model->engine();
    const auto error = engine.lastError();
    m_errorBanner->setVisible(error.has_value());
    // Without an error the banner is only hidden and keeps its old text, since there is no new
    // text to read from the empty optional.
    if (error)
        m_errorBanner->setText(*error);

    syncLegacyBanner();

    m_failureBanner->setVisible(m_model->showsFailureBanner());
    const int outstanding = m_model->passGate().outstanding();
    // The text is refreshed even while the banner is hidden, so it is up to date when the banner
    // appears. The same call decides whether a retry is possible yet and explains a disabled
    // button in its tooltip.
    m_failureBanner->setText(stalledNotice(outstanding));
    PaintedButton* retry = m_failureBanner->actionButton();
    retry->setEnabled(m_model->canRetryThumbnails());
    retry->setToolTip(m_model->canRetryThumbnails() ? lunessa::tr("Load the previews again")
                                                    : lunessa::tr("Waiting for the last attempt to stop"));

    if (m_toast->message() != m_model->toastMessage())
        m_toast->setMessage(m_model->toastMessage());
    syncDialogs();
}

namespace {

// Closes a sheet that may still be emitting the signal that led here, through the model and sync.
// Deleting it at once could destroy the sender in the middle of its own signal, so it is hidden
// now and deleted from the event loop. The pointer is cleared straight away, letting a later sync
// build a new sheet before the old one is gone.
template <typename Sheet>
void dismiss(QPointer<Sheet>& sheet)
{
    if (!sheet)
        return;
    sheet->hide();
    sheet->deleteLater();
    sheet = nullptr;
}

} // namespace

// The delete confirmation and the rename sheet follow the model's pending presets.
void GalleryView::syncDialogs()
{
    if (const auto pending = m_model->presetPendingDelete()) {
        // Sync runs on every model change, so an open sheet is left alone instead of being stacked
        // with a second one. For a preset named "Dunes" the title reads "Delete 'Dunes'?".
        if (!m_deleteDialog) {
            m_deleteDialog = new ConfirmationSheet(
                {lunessa::tr("Delete '%1'?").arg(pending->name),
                 lunessa::tr("This preset will be removed. The source image isn't affected."), lunessa::tr("Delete")},
                true, this);
            connect(m_deleteDialog, &ConfirmationSheet::confirmed, m_model, &GalleryModel::confirmDelete);
            connect(m_deleteDialog, &ModalSheet::cancelled, m_model, &GalleryModel::cancelDelete);
            m_deleteDialog->show();
            m_deleteDialog->raise();
        }
    } else {
        dismiss(m_deleteDialog);
    }
    if (m_model->presetPendingRename()) {
        if (!m_renameDialog) {
            m_renameDialog = new NameSheet(
                // A blank name closes the sheet and keeps the old name.
                {lunessa::tr("Rename preset"), QString(), lunessa::tr("Name"), lunessa::tr("Name"), lunessa::tr("Rename"),
                 true},
                m_model->renameDraft(), this);
            // The draft fills the field once, when the sheet is built. From then on text flows
            // only from the field to the model, so a sync during typing does not reset the field
            // or move the cursor.
            connect(m_renameDialog->nameField(), &CoolDarkTextField::textChanged, m_model,
                    &GalleryModel::setRenameDraft);
            connect(m_renameDialog, &NameSheet::confirmed, m_model, &GalleryModel::commitRename);
            connect(m_renameDialog, &ModalSheet::cancelled, m_model, &GalleryModel::cancelRename);
            m_renameDialog->show();
            m_renameDialog->raise();
        }
    } else {
        dismiss(m_renameDialog);
    }
}

void GalleryView::presentImportPanel()
{
    // A panel callback that is not set is treated like a cancelled one.
    const QString path = m_panels.chooseImportPath ? m_panels.chooseImportPath() : QString();
    if (!path.isEmpty())
        m_model->runImport(path);
}

void GalleryView::presentExportPanel(const QList<SavedPreset>& presets)
{
    // Checked before the panel opens, so the user is never asked for a place to save an empty
    // export.
    if (presets.isEmpty() || !m_panels.chooseExportPath)
        return;
    const QString message = presets.size() == 1 ? lunessa::tr("Save this wallpaper as a file you can share.")
                                                : lunessa::tr("Save your wallpapers as a file you can share.");
    const QString path = m_panels.chooseExportPath(WallpaperArchive::exportFileName(presets), message);
    if (!path.isEmpty())
        m_model->runExport(presets, path);
}

// Builds the banner on the first call and returns the same one afterwards. It calls
// syncLegacyBanner, which calls back into this method; the recursion ends because m_legacyBanner
// is already set by then.
LegacyImportBanner* GalleryView::legacyBanner()
{
    if (!m_legacyBanner) {
        m_legacyBanner = new LegacyImportBanner(this);
        // Hidden explicitly, so that adding it to the layout of a visible window does not show it
        // before the model's state is applied.
        m_legacyBanner->hide();
        // Below the error banner, above the failure banner.
        m_main->insertWidget(m_main->indexOf(m_failureBanner), m_legacyBanner);
        connect(m_legacyBanner, &LegacyImportBanner::importClicked, this, &GalleryView::importLegacyFromBanner);
        connect(m_legacyBanner, &LegacyImportBanner::dismissClicked, m_model, &GalleryModel::dismissLegacyBanner);
        connect(m_legacyBanner, &LegacyImportBanner::suppressClicked, m_model, &GalleryModel::suppressLegacyBanner);
        syncLegacyBanner();
    }
    return m_legacyBanner;
}

void GalleryView::syncLegacyBanner()
{
    const bool shown = m_model->showsLegacyBanner();
    // While the banner is neither built nor wanted, this returns early and so keeps it from being
    // created. Once built, it is only shown or hidden.
    if (!m_legacyBanner && !shown)
        return;
    LegacyImportBanner* banner = legacyBanner();
    banner->setVisible(shown);
    banner->setImporting(m_model->isImportingLegacy());
}

void GalleryView::importLegacyFromBanner()
{
    if (!m_panels.chooseLegacyImportFolder)
        return;
    const QString folder = m_panels.chooseLegacyImportFolder(m_model->engine().legacyLibraryPath());
    if (!folder.isEmpty())
        m_model->importLegacy(folder);
}

void GalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimised window being restored.
    // The gallery did not newly appear then, so the model is not told again.
    if (event->spontaneous())
        return;
    // The thumbnails are read on every core: not before the window is on screen.
    afterFirstFrame(this, m_model, [model = m_model] { model->appeared(); });
}

void GalleryView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_model->handleEscape();
        // Escape ends here whether or not the model had something to close, so it does not travel
        // on to a parent widget. Other keys take the default path.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GalleryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), P::fieldBackground);
}

} // namespace lunessa
