#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace lunessa {

// The folder panels through which the user points at the earlier program's
// (or an earlier version's) library. Both start in `startFolder` and choose
// one folder; cancelling gives nothing.

// Prompt "Import".
std::optional<QString> chooseLegacyImportFolder(const QString& startFolder, QWidget* parent = nullptr);

// Prompt "Choose"; the chosen folder is returned only when `accepts` takes it
// (the engine refuses the library in use and folders without wallpapers, and
// says why in its error sentence).
std::optional<QString> chooseLegacyRemovalFolder(const QString& startFolder,
                                                 const std::function<bool(const QString&)>& accepts,
                                                 QWidget* parent = nullptr);

} // namespace lunessa
