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
    QObject::connect(&dialog, &QDialog::accepted, &dialog,
                     [&dialog] { lastFolder() = dialog.directory().absolutePath(); });
}

void forget()
{
    lastFolder().clear();
}

} // namespace lunessa::FilePanels
