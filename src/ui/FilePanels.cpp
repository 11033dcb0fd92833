#include "ui/FilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace lunessa::FilePanels {

namespace {

QString& lastFolder()
{
    static QString folder;
    return folder;
}

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The folder the accepted choice lies in. A full path typed into the name
// field chooses outside the folder the panel shows; its own folder counts then.
QString chosenFolder(const QFileDialog& dialog)
{
    QString shown = QDir::cleanPath(dialog.directory().absolutePath());
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty())
        return shown;
    const QFileInfo info(chosen);
    const QString chosenPath = QDir::cleanPath(info.absoluteFilePath());
    const QString container = QDir::cleanPath(info.absolutePath());
    if (chosenPath == shown || container == shown)
        return shown;
    return isFolder(container) ? container : shown;
}

} // namespace

QString startFolder()
{
    if (isFolder(lastFolder()))
        return lastFolder();
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (isFolder(pictures))
        return pictures;
    return QDir::homePath();
}

void prepare(QFileDialog& dialog, const QString& preferred)
{
    dialog.setDirectory(isFolder(preferred) ? preferred : startFolder());
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&dialog] { lastFolder() = chosenFolder(dialog); });
}

void forget()
{
    lastFolder().clear();
}

} // namespace lunessa::FilePanels
