/*
 * Shows a modal folder panel and returns the chosen path, or nothing on cancel. Both public
 * functions go through chooseFolder() with their own accept label; the removal variant also runs
 * the caller's check on the result.
 */
#include "ui/LegacyFolderPanels.h"

#include "platform/system/Translations.h"
#include "ui/FilePanels.h"

#include <QFileDialog>

namespace lunessa {

namespace {

std::optional<QString> chooseFolder(const QString& startFolder, const QString& prompt, QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Falls back to the remembered folder, then pictures or home, when startFolder does not exist.
    // It also has an accepted folder remembered, even one that accepts() refuses later.
    FilePanels::prepare(dialog, startFolder);
    dialog.setWindowTitle(lunessa::tr("Choose the folder Tilemere or an earlier Lunessa kept your wallpapers in."));
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

std::optional<QString> chooseLegacyImportFolder(const QString& startFolder, QWidget* parent)
{
    return chooseFolder(startFolder, lunessa::tr("Import"), parent);
}

std::optional<QString> chooseLegacyRemovalFolder(const QString& startFolder,
                                                 const std::function<bool(const QString&)>& accepts,
                                                 QWidget* parent)
{
    auto folder = chooseFolder(startFolder, lunessa::tr("Choose"), parent);
    // An empty accepts refuses every folder; testing it first avoids calling an empty
    // std::function, which would throw.
    if (!folder || !accepts || !accepts(*folder))
        return std::nullopt;
    return folder;
}

} // namespace lunessa
