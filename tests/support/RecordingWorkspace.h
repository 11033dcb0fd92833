#pragma once

#include "platform/desktop/Workspace.h"

#include <QHash>

namespace lunessa {

// A workspace for tests: moves nothing, only records. A path can be made to
// fail to move with a reason.
class RecordingWorkspace : public Workspace {
public:
    TrashResult moveToTrash(const QString& path) override
    {
        trashed << path;
        TrashResult result;
        result.error = m_failures.value(path);
        if (result.ok())
            result.pathInTrash = QStringLiteral("/trash/") + path.section(QLatin1Char('/'), -1);
        return result;
    }
    void revealInFileManager(const QStringList& paths, RevealDone done = {}) override
    {
        revealed << paths;
        if (done)
            done(RevealedBy::FileManager);
    }
    void failTrash(const QString& path, const QString& reason) { m_failures.insert(path, reason); }

    QStringList trashed;
    QList<QStringList> revealed;

private:
    QHash<QString, QString> m_failures;
};

} // namespace lunessa
