#include "model/LibraryFileNames.h"

#include "platform/formats/Uuid.h"
#include "platform/system/Graphemes.h"

#include <QDir>

namespace lunessa {

namespace {

constexpr qsizetype kMaxBaseCharacters = 80;

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The longest prefix of the text of at most maxCharacters user-perceived
// characters and at most maxBytes UTF-8 bytes.
QString cutToFit(const QString& text, qsizetype maxCharacters, qsizetype maxBytes)
{
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 1; i < bounds.size() && i <= maxCharacters; ++i) {
        bytes += utf8Size(QStringView(text).sliced(bounds[i - 1], bounds[i] - bounds[i - 1]));
        if (bytes > maxBytes)
            break;
        end = bounds[i];
    }
    return text.left(end);
}

QString cleaned(QString text)
{
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char('\\'), QLatin1Char('-'));
    text.replace(QChar(u'\0'), QLatin1Char('-'));
    return text;
}

// The name without "." and its extension (the whole name when it has none).
QString baseName(const QString& name, const QString& extension)
{
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

} // namespace

QString pathExtension(const QString& name)
{
    QStringView component(name);
    const qsizetype slash = component.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        component = component.mid(slash + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == component.size() - 1)
        return {};
    return component.mid(dot + 1).toString();
}

QString storedFileName(const QUuid& id, const QString& sourceName)
{
    const QString prefix = uuidString(id) + QLatin1Char('_');
    QString extension = cleaned(pathExtension(sourceName));
    QString base = cleaned(baseName(sourceName, extension));

    const qsizetype budget = kMaxFileNameBytes - utf8Size(prefix);
    const QString fallback = QStringLiteral("image");
    // An absurd extension must still leave room for the fallback base.
    if (!extension.isEmpty() && 1 + utf8Size(extension) > budget - fallback.size())
        extension = cutToFit(extension, budget, budget - fallback.size() - 1);
    const qsizetype extensionBytes = extension.isEmpty() ? 0 : 1 + utf8Size(extension);

    base = cutToFit(base, kMaxBaseCharacters, budget - extensionBytes);
    if (base.isEmpty())
        base = fallback;
    QString out = prefix + base;
    if (!extension.isEmpty())
        out += QLatin1Char('.') + extension;
    return out;
}

QString displayName(const QString& storedFile)
{
    QString base = baseName(storedFile, pathExtension(storedFile));
    const qsizetype underscore = base.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return base;
    if (parseUuid(base.left(underscore)))
        return base.mid(underscore + 1);
    return base;
}

bool isSafeLibraryFileName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false; // also ".", ".." and hidden names
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(u'\0')))
        return false;
    if (utf8Size(name) > kMaxFileNameBytes)
        return false;
    // The library's own names, in any letter case (a library may live on a file
    // system that ignores case). Backups of the presets file add a suffix.
    const auto is = [&](const char* reserved) {
        return name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0;
    };
    if (name.startsWith(QLatin1String(kPresetsFileName), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String(kLegacyPresetsFileName), Qt::CaseInsensitive))
        return false;
    return !is(kStaticRenderFolderName) && !is(kDynamicRenderFolderName) && !is(kComposedPictureFolderName);
}

std::optional<QString> libraryFilePath(const QString& libraryFolder, const QString& fileName)
{
    if (!isSafeLibraryFileName(fileName) || libraryFolder.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(libraryFolder) + QLatin1Char('/') + fileName;
}

} // namespace lunessa
