#pragma once

#include <QString>

namespace lunessa::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at a
// private temporary folder for the whole test process, so no test ever touches
// the real library or settings of the user running it. Call before the
// application object is created.
void isolateUserFolders();

// The temporary root made by isolateUserFolders().
QString isolatedRoot();

} // namespace lunessa::test
