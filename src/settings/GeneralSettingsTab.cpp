/*
 * Builds a settings page for the display gap, the application, the display setups and the
 * wallpapers of an earlier version. The gap is stored in AppSettings, and the field is written
 * back from there. Import and removal run as coroutines on the WallpaperManager and report to the
 * tab only if it still exists. Removal passes through a pending folder and a confirmation sheet,
 * which are opened and closed together. The tab's fixed height depends on whether the section for
 * the earlier version is shown.
 */
#include "settings/GeneralSettingsTab.h"

#include "engine/WallpaperManager.h"
#include "model/AppSettings.h"
#include "model/ImportedWallpapersMessage.h"
#include "platform/system/Translations.h"
#include "settings/AppSection.h"
#include "ui/ConfirmationSheet.h"
#include "ui/DestructiveButton.h"
#include "settings/DisplaySetupsSection.h"
#include "settings/FormRow.h"
#include "settings/FormSection.h"
#include "settings/FormStyle.h"
#include "settings/NumberField.h"
#include "settings/SettingsForm.h"
#include "settings/StepperButtons.h"
#include "ui/BusyIndicator.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/ToastOverlay.h"
#include "ui/Updates.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

CoolDarkButtonStyle compactButton()
{
    return CoolDarkButtonStyle{false, false, CoolDarkButtonStyle::Size::compact};
}

// The import and the removal outlive the tab: the engine finishes them and
// keeps their results even when the settings window has closed meanwhile.
QCoro::Task<void> runLegacyImport(QPointer<GeneralSettingsTab> tab, WallpaperManager& manager, QString folder,
                                  std::function<void(GeneralSettingsTab&, std::optional<int>)> done)
{
    // The folder is a parameter by value because the coroutine may be suspended long after the
    // caller's string is gone. The tab may be destroyed during the wait, which sets the QPointer
    // to null, so it is tested only after this line. The manager is held by plain reference and
    // must outlive the operation.
    const std::optional<int> count = co_await manager.importLegacyLibrary(folder);
    if (tab)
        done(*tab, count);
}

// Works like runLegacyImport(), but reports success or failure in place of a count.
QCoro::Task<void> runLegacyRemoval(QPointer<GeneralSettingsTab> tab, WallpaperManager& manager, QString folder,
                                   std::function<void(GeneralSettingsTab&, bool)> done)
{
    const bool removed = co_await manager.removeLegacyLibrary(folder);
    if (tab)
        done(*tab, removed);
}

} // namespace

GeneralSettingsTab::GeneralSettingsTab(WallpaperManager& manager, Updates& updates, SettingsHooks hooks,
                                       QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_settings(manager.settings())
    , m_hooks(std::move(hooks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new SettingsForm(this);
    layout->addWidget(m_form);

    buildGapSection();
    m_appSection = new AppSection(updates, m_settings);
    m_form->addSection(m_appSection);
    m_setupsSection = new DisplaySetupsSection(manager, m_settings, m_hooks.loginItem);
    m_form->addSection(m_setupsSection);
    buildLegacySection();

    m_toast = lunessa::toastOverlay(this, toastTopPadding, std::nullopt, manager.clock());

    connect(&m_settings, &AppSettings::bezelGapChanged, this, &GeneralSettingsTab::gapChanged);
    connect(&manager, &WallpaperManager::canOfferLegacyImportChanged, this, &GeneralSettingsTab::updateLegacy);
    connect(&manager, &WallpaperManager::canRemoveLegacyLibraryChanged, this, &GeneralSettingsTab::updateLegacy);
    // Sets the first height and row visibility. The fixedHeightChanged() emitted here comes before
    // anyone outside can be connected, so the creator has to read the height itself.
    updateLegacy();
}

void GeneralSettingsTab::buildGapSection()
{
    m_gapSection = new FormSection(lunessa::tr("Displays"),
                                   lunessa::tr("Gap between adjacent displays in screen points. Per-display widths "
                                               "are set in the editor."));
    const QString title = lunessa::tr("Default display gap");
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_gapField = new NumberField(0, 64, title, content);
    m_gapField->setValue(displayGap());
    connect(m_gapField, &NumberField::committed, this, &GeneralSettingsTab::setDisplayGap);
    row->addWidget(m_gapField, 0, Qt::AlignVCenter);
    row->addWidget(FormStyle::makeLabel(lunessa::tr("pt"), true, content), 0, Qt::AlignVCenter);
    m_gapStepper = new StepperButtons(title, content);
    // Steps start from the stored gap and not from text still being typed. At 0, a step down asks
    // for -1, which setDisplayGap() turns back into 0.
    connect(m_gapStepper, &StepperButtons::stepUp, this, [this] { setDisplayGap(displayGap() + 1); });
    connect(m_gapStepper, &StepperButtons::stepDown, this, [this] { setDisplayGap(displayGap() - 1); });
    row->addWidget(m_gapStepper, 0, Qt::AlignVCenter);
    m_gapSection->addRow(new FormRow(title, content));
    m_form->addSection(m_gapSection);
}

void GeneralSettingsTab::buildLegacySection()
{
    m_legacySection = new FormSection;

    auto* importContent = new QWidget;
    auto* importLayout = new QHBoxLayout(importContent);
    importLayout->setContentsMargins(0, 0, 0, 0);
    m_importButton = new CoolDarkButton(lunessa::tr("Import…"), compactButton(), importContent);
    connect(m_importButton, &QPushButton::clicked, this, &GeneralSettingsTab::importFromEarlierVersion);
    m_importProgress = new BusyIndicator(CoolDarkPalette::textSecondary, 16, importContent);
    m_importProgress->setAccessibleName(QStringLiteral("progress"));
    // The button and the indicator take turns in the same row; setImporting() swaps them.
    m_importProgress->hide();
    importLayout->addWidget(m_importButton);
    importLayout->addWidget(m_importProgress);
    m_importRow = new FormRow(lunessa::tr("Import wallpapers from an earlier version"), importContent);
    m_legacySection->addRow(m_importRow);

    m_removeButton = new DestructiveButton(lunessa::tr("Remove…"));
    connect(m_removeButton, &QPushButton::clicked, this, &GeneralSettingsTab::chooseFolderToRemove);
    m_removeRow = new FormRow(lunessa::tr("Remove wallpapers from the earlier version"), m_removeButton);
    m_legacySection->addRow(m_removeRow);

    m_form->addSection(m_legacySection);
}

// Each row follows its own condition, and the section disappears when neither holds, so no empty
// panel is left behind.
void GeneralSettingsTab::updateLegacy()
{
    const bool offer = m_manager.canOfferLegacyImport();
    const bool remove = m_manager.canRemoveLegacyLibrary();
    m_importRow->setVisible(offer);
    m_removeRow->setVisible(remove);
    m_legacySection->setVisible(offer || remove);
    const int height = offer || remove ? legacyHeight : plainHeight;
    // A fixed height means that minimum and maximum are equal, so both are compared. The signal
    // then goes out only when the height really changes, not on each call.
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
        Q_EMIT fixedHeightChanged();
    }
}

double GeneralSettingsTab::displayGap() const
{
    return m_settings.bezelGap();
}

// NaN is handled apart because std::clamp would pass it through: its comparisons with NaN are all
// false.
void GeneralSettingsTab::setDisplayGap(double value)
{
    // NaN cannot reach here from the field; treat it as the lower bound all the same.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, AppSettings::maxBezelGap);
    m_settings.setBezelGap(clamped);
    // Written back explicitly, so the field shows the stored gap even if the value did not change.
    // With a gap of 0, an entry that clamps to 0 still has to be replaced in the field.
    m_gapField->setValue(m_settings.bezelGap());
}

// Also reached when the gap is changed outside this tab. A hidden tab only updates its field.
void GeneralSettingsTab::gapChanged()
{
    m_gapField->setValue(m_settings.bezelGap());
    // The engine rebuilds the pushed-apart frames with the new gap while the
    // tab is shown; nothing is applied again.
    if (isVisible())
        m_manager.refreshScreens();
}

QString GeneralSettingsTab::legacyStartFolder() const
{
    // Falls back to the home folder when the manager knows no library path.
    return m_manager.legacyLibraryPath().value_or(QDir::homePath());
}

void GeneralSettingsTab::importFromEarlierVersion()
{
    // Ignores a second request while an import is running, and does nothing when no folder chooser
    // was supplied.
    if (m_isImporting || !m_hooks.chooseLegacyImportFolder)
        return;
    const std::optional<QString> folder = m_hooks.chooseLegacyImportFolder(legacyStartFolder(), this);
    if (!folder)
        return;
    // Must come before the call below: a QCoro task starts running at once, and if it finished
    // without suspending, its callback would already have ended the busy state. The returned task
    // is dropped and the coroutine carries on by itself.
    setImporting(true);
    runLegacyImport(QPointer<GeneralSettingsTab>(this), m_manager, *folder,
                    [](GeneralSettingsTab& tab, std::optional<int> count) {
                        // The busy state ends on failure too, or the button would stay hidden. The
                        // tab comes in as an argument, already checked, so the callback captures
                        // nothing that could dangle.
                        tab.setImporting(false);
                        // Without a count the engine's error sentence says what went wrong.
                        if (count)
                            tab.setToastMessage(importedWallpapersMessage(*count));
                    });
}

void GeneralSettingsTab::chooseFolderToRemove()
{
    if (!m_hooks.chooseLegacyRemovalFolder)
        return;
    // The check handed to the chooser captures the manager rather than the tab, as it needs
    // nothing else.
    WallpaperManager* manager = &m_manager;
    setFolderPendingRemoval(m_hooks.chooseLegacyRemovalFolder(
        legacyStartFolder(), [manager](const QString& folder) { return manager->acceptsLegacyFolder(folder); },
        this));
}

void GeneralSettingsTab::moveToTrash(const QString& folder)
{
    runLegacyRemoval(QPointer<GeneralSettingsTab>(this), m_manager, folder, [](GeneralSettingsTab& tab, bool removed) {
        // A failed removal shows no toast here.
        if (removed)
            tab.setToastMessage(lunessa::tr("Moved to the Trash."));
        tab.setFolderPendingRemoval(std::nullopt);
    });
}

void GeneralSettingsTab::setImporting(bool importing)
{
    m_isImporting = importing;
    m_importButton->setVisible(!importing);
    m_importProgress->setVisible(importing);
}

std::optional<QString> GeneralSettingsTab::toastMessage() const
{
    return m_toast->message();
}

void GeneralSettingsTab::setToastMessage(const QString& message)
{
    m_toast->setMessage(message);
}

// Keeps the pending folder and the sheet in step: a folder without a sheet opens one, and clearing
// the folder closes the open one. Clearing when no sheet is open does nothing more.
void GeneralSettingsTab::setFolderPendingRemoval(std::optional<QString> folder)
{
    m_folderPendingRemoval = std::move(folder);
    if (m_folderPendingRemoval && !m_removalDialog)
        presentRemovalDialog(*m_folderPendingRemoval);
    else if (!m_folderPendingRemoval && m_removalDialog)
        closeRemovalDialog(m_removalDialog);
}

ConfirmationSheet* GeneralSettingsTab::removalDialog() const
{
    return m_removalDialog;
}

void GeneralSettingsTab::presentRemovalDialog(const QString& folder)
{
    // Over the whole settings window, so no other tab is reached while it asks.
    auto* sheet = new ConfirmationSheet(
        {lunessa::tr("Remove the wallpapers saved by earlier versions?"),
         lunessa::tr("They'll be moved to the Trash. Wallpapers you've already imported stay in Lunessa."),
         lunessa::tr("Move to Trash")},
        true, window());
    // The action keeps its own copy of the folder: closing the sheet empties
    // the pending folder before the removal returns.
    connect(sheet, &ConfirmationSheet::confirmed, this, [this, sheet, folder] {
        // Closing first takes the question off the screen before the removal starts. The sheet is
        // deleted later, so it is still valid while its own signal is being handled.
        closeRemovalDialog(sheet);
        moveToTrash(folder);
    });
    connect(sheet, &ModalSheet::cancelled, this, [this, sheet] { closeRemovalDialog(sheet); });
    // The sheet's parent is the window and not this tab, so destroying the tab would otherwise
    // leave the sheet open with its handlers gone.
    connect(this, &QObject::destroyed, sheet, &QObject::deleteLater);
    m_removalDialog = sheet;
    // A child created after its window is shown stays hidden until show() is called; raise() puts
    // it above its siblings.
    sheet->show();
    sheet->raise();
}

void GeneralSettingsTab::closeRemovalDialog(ConfirmationSheet* sheet)
{
    // The state is cleared only if this is the current sheet, so closing an older one cannot drop
    // the folder of a newer one.
    if (m_removalDialog == sheet) {
        m_folderPendingRemoval.reset();
        m_removalDialog = nullptr;
    }
    sheet->hide();
    // Deleted from the event loop because this is called from the sheet's own confirmed and
    // cancelled signals.
    sheet->deleteLater();
}

} // namespace lunessa
