#pragma once

#include "model/SavedPreset.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace lunessa {

// The presets file of one library folder: "lunessa_presets.json", one compact
// JSON array of preset records in gallery order. A plain value: it holds only
// its folder, caches nothing and never creates the folder. Every call is a
// synchronous file operation on the calling thread; nothing is logged here.
class PresetStore {
public:
    // The file was read but did not decode; it has been moved aside to
    // backupPath. what() is the English text for the log; description() the
    // sentence in the current locale, naming the backup file.
    class LoadError : public std::runtime_error {
    public:
        LoadError(QString backupPath, QString underlying);
        const QString& backupPath() const { return m_backupPath; }
        QString backupName() const;
        // Why the content did not decode (English).
        const QString& underlying() const { return m_underlying; }
        QString description() const;

    private:
        QString m_backupPath;
        QString m_underlying;
    };

    // A read, move, removal or write that the file system refused, or a list
    // that cannot be encoded. what() is the English reason.
    class FileError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Loaded {
        QList<SavedPreset> presets;
        // The file predates the light/dark key and should be written again.
        bool needsRewrite = false;
    };

    explicit PresetStore(QString directory);

    // <XDG_DATA_HOME>/Lunessa, the library folder of a normal run.
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }
    QString filePath() const;

    // Nothing when there is no presets file. A file that cannot be read throws
    // FileError and stays as it is. A file whose content does not decode, or
    // that is larger than maxPresetListBytes, is moved aside under the first
    // free backup name ("lunessa_presets.json.bak", then ".bak.2", ".bak.3",
    // ...), so an earlier backup is never replaced, and LoadError names the
    // backup; when it cannot be moved, FileError.
    std::optional<Loaded> load() const;

    // Writes the whole list atomically: readers see the old file or the new
    // one, never a part. Throws FileError (encoding, a missing folder, a full
    // disk, no rights), and PresetListTooLarge for a list larger than load()
    // takes; the old file then stays as it was.
    void save(const QList<SavedPreset>& presets) const;

    // The backup name for the n-th backup (1: ".bak", n > 1: ".bak.<n>").
    static QString backupFileName(int n);

    bool operator==(const PresetStore&) const = default;

private:
    QString m_directory;
};

} // namespace lunessa
