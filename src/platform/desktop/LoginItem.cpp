/*
 * Creates, inspects and removes the desktop entry file that makes a desktop session start the
 * program at login. Nothing about the entry is cached: status(), registerItem() and
 * unregisterItem() work on the file at entryPath(), so a change made by the desktop is seen at the
 * next call. registerItem() writes what entryContents() builds, with the program path passed
 * through execArgument() for quoting and escaping. status() reads the file line by line and looks
 * only for the keys that switch an entry off.
 */
#include "platform/desktop/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcLoginItem, "loginitem")

namespace lunessa {

namespace {

// The characters that force an Exec argument into quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// A desktop entry string value: '\' and the control characters written as escapes.
QString escapeStringValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

bool isFalse(const QString& value)
{
    // Surrounding blanks and letter case are ignored, so " False" matches. Other text such as "0"
    // matches neither this nor isTrue() and leaves the entry enabled.
    return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool isTrue(const QString& value)
{
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

LoginItem::LoginItem(QString appId, QString execPath, QString autostartFolder)
    : m_appId(std::move(appId))
    , m_execPath(std::move(execPath))
    , m_folder(std::move(autostartFolder))
{
}

QString LoginItem::userAutostartFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !config.isEmpty() && QDir::isAbsolutePath(config)
                             ? config
                             : QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("autostart"));
}

std::shared_ptr<LoginItem> LoginItem::forApplication()
{
    return std::make_shared<LoginItem>(QStringLiteral("lunessa"), QCoreApplication::applicationFilePath(),
                                       userAutostartFolder());
}

QString LoginItem::entryPath() const
{
    return QDir(m_folder).filePath(m_appId + QStringLiteral(".desktop"));
}

LoginItem::Status LoginItem::status() const
{
    QFile file(entryPath());
    if (!file.exists())
        return Status::notRegistered;
    // An entry that exists but cannot be opened is not reported as enabled, because its keys are
    // unknown.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::disabled;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys of the main group count: a Hidden=true below another group header has no
            // effect.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // Split at the first '='; later ones belong to the value. A commented "#Hidden=true"
        // yields the key "#Hidden" and so matches nothing.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if ((key == QLatin1String("Hidden") && isTrue(value))
            || (key == QLatin1String("X-GNOME-Autostart-enabled") && isFalse(value)))
            return Status::disabled;
    }
    return Status::enabled;
}

QString LoginItem::execArgument(const QString& argument)
{
    QString text;
    // An empty argument needs quotes, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        if (isReserved(c))
            quote = true;
        // A single '%' starts a field code in an Exec line. It does not force quotes by itself:
        // 50%off becomes 50%%off.
        if (c == QLatin1Char('%'))
            text += QLatin1String("%%");
        else
            text += c;
    }
    // Backslashes are added only inside quotes, and escapeStringValue() then doubles them for the
    // file. The path /opt/my $app is quoted as "/opt/my \$app" and written as "/opt/my \\$app";
    // one backslash in the path ends up as four.
    if (quote) {
        QString quoted;
        for (const QChar c : text) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        text = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return escapeStringValue(text);
}

QByteArray LoginItem::entryContents() const
{
    QString entry;
    entry += QLatin1String("[Desktop Entry]\n");
    entry += QLatin1String("Type=Application\n");
    entry += QLatin1String("Name=Lunessa\n");
    entry += QLatin1String("Comment=Spread one wallpaper across all your displays\n");
    entry += QLatin1String("Exec=") + execArgument(m_execPath) + QLatin1Char('\n');
    entry += QLatin1String("Icon=lunessa\n");
    entry += QLatin1String("Terminal=false\n");
    // With this value and no Hidden key, status() reports the written entry as enabled.
    entry += QLatin1String("X-GNOME-Autostart-enabled=true\n");
    return entry.toUtf8();
}

bool LoginItem::registerItem(QString* error)
{
    // Logs the reason, hands it to the caller if wanted and returns false, so that each failing
    // step can return its result directly.
    auto fail = [error](const QString& reason) {
        qCWarning(lcLoginItem).noquote() << "Registering the login item failed:" << reason;
        if (error)
            *error = reason;
        return false;
    };
    // A folder that already exists counts as success.
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("Could not create the autostart folder %1").arg(m_folder));
    // Unbuffered: Qt 6.4's commit() misses a write error of its final flush.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Could not write %1: %2").arg(entryPath(), file.errorString()));
    const QByteArray contents = entryContents();
    // QSaveFile writes a temporary file and renames it in commit(), so a failure here leaves an
    // earlier entry untouched. Success replaces the whole file, including a Hidden=true the
    // desktop had put there, so registering again enables the entry.
    if (file.write(contents) != contents.size() || !file.commit())
        return fail(QStringLiteral("Could not write %1: %2").arg(entryPath(), file.errorString()));
    return true;
}

bool LoginItem::unregisterItem(QString* error)
{
    QFile file(entryPath());
    const QFileInfo info(entryPath());
    // exists() follows symbolic links and is false for a dangling one; the second test catches
    // that link so that it is removed too.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!file.remove()) {
        const QString reason = QStringLiteral("Could not remove %1: %2").arg(entryPath(), file.errorString());
        qCWarning(lcLoginItem).noquote() << "Unregistering the login item failed:" << reason;
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

} // namespace lunessa
