#pragma once

class QProcess;

namespace lunessa {

// Makes the program `process` starts end when this process ends, however it
// ends (a crash or SIGKILL included): a watch like `gsettings monitor` would
// otherwise run on for the rest of the session. Call before start().
void endsWithThisProcess(QProcess& process);

} // namespace lunessa
