#include "platform/system/ChildProcess.h"

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace lunessa {

void endsWithThisProcess(QProcess& process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // The signal comes when the thread that started the child ends; the
        // application starts its long-lived children on the GUI thread.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1); // the parent was already gone
    });
}

} // namespace lunessa
