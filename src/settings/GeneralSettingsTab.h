#pragma once

#include "settings/SettingsHooks.h"

#include <QPointer>
#include <QWidget>

#include <optional>


namespace lunessa {

class AppSection;
class AppSettings;
class BusyIndicator;
class ConfirmationSheet;
class CoolDarkButton;
class DisplaySetupsSection;
class FormRow;
class FormSection;
class NumberField;
class SettingsForm;
class StepperButtons;
class ToastOverlay;
class Updates;
class WallpaperManager;

// The General tab of the settings window: the default gap between displays,
// the App and Display setups sections, and, while the engine finds a library
// of the earlier program or an earlier version, rows to import it or to move
// it to the Trash.
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int plainHeight = 550;
    static constexpr int legacyHeight = 640;
    static constexpr qreal toastTopPadding = 16;

    GeneralSettingsTab(WallpaperManager& manager, Updates& updates, SettingsHooks hooks = {},
                       QWidget* parent = nullptr);

    // The gap as the field and the stepper share it; setting clamps to 0...1000.
    double displayGap() const;
    void setDisplayGap(double value);

    // "Import…".
    void importFromEarlierVersion();
    // "Remove…".
    void chooseFolderToRemove();
    // "Move to Trash" in the confirmation dialog, for the folder it presented.
    void moveToTrash(const QString& folder);

    std::optional<QString> toastMessage() const;
    std::optional<QString> folderPendingRemoval() const { return m_folderPendingRemoval; }
    bool isImporting() const { return m_isImporting; }

    SettingsForm* form() const { return m_form; }
    FormRow* importRow() const { return m_importRow; }
    FormRow* removeRow() const { return m_removeRow; }
    CoolDarkButton* importButton() const { return m_importButton; }
    BusyIndicator* importProgress() const { return m_importProgress; }
    CoolDarkButton* removeButton() const { return m_removeButton; }
    NumberField* gapField() const { return m_gapField; }
    StepperButtons* gapStepper() const { return m_gapStepper; }
    // The confirmation dialog while it is open.
    ConfirmationSheet* removalDialog() const;
    ToastOverlay* toastOverlay() const { return m_toast; }

Q_SIGNALS:
    // The tab's fixed height changed (the legacy rows came or went).
    void fixedHeightChanged();

private:
    void buildGapSection();
    void buildLegacySection();
    void updateLegacy();
    void gapChanged();
    void setImporting(bool importing);
    void setFolderPendingRemoval(std::optional<QString> folder);
    void presentRemovalDialog(const QString& folder);
    void closeRemovalDialog(ConfirmationSheet* sheet);
    void setToastMessage(const QString& message);
    QString legacyStartFolder() const;

    WallpaperManager& m_manager;
    AppSettings& m_settings;
    SettingsHooks m_hooks;

    std::optional<QString> m_folderPendingRemoval;
    bool m_isImporting = false;

    SettingsForm* m_form = nullptr;
    FormSection* m_gapSection = nullptr;
    NumberField* m_gapField = nullptr;
    StepperButtons* m_gapStepper = nullptr;
    AppSection* m_appSection = nullptr;
    DisplaySetupsSection* m_setupsSection = nullptr;
    FormSection* m_legacySection = nullptr;
    FormRow* m_importRow = nullptr;
    FormRow* m_removeRow = nullptr;
    CoolDarkButton* m_importButton = nullptr;
    BusyIndicator* m_importProgress = nullptr;
    CoolDarkButton* m_removeButton = nullptr;
    QPointer<ConfirmationSheet> m_removalDialog;
    ToastOverlay* m_toast = nullptr;
};

} // namespace lunessa
