#include "platform/desktop/SwayDesktopPictureSetter.h"

#include "platform/compositors/SwayBackend.h"

#include <QDateTime>
#include <QFileInfo>

namespace lunessa {

namespace {
constexpr int kCommandTimeoutMs = 10000;
const QString kSwaymsg = QStringLiteral("swaymsg");
} // namespace

SwayDesktopPictureSetter::SwayDesktopPictureSetter(std::shared_ptr<CommandRunner> runner, QString socketPath)
    : m_runner(std::move(runner))
    , m_socketPath(std::move(socketPath))
{
}

std::optional<QString> SwayDesktopPictureSetter::pictureSession() const
{
    // The socket's name carries sway's process id, and sway makes it anew at
    // each start: with the moment it was made it names one session.
    const QFileInfo socket(m_socketPath);
    return QStringLiteral("%1@%2").arg(m_socketPath).arg(socket.metadataChangeTime().toMSecsSinceEpoch());
}

QString SwayDesktopPictureSetter::backgroundMode(PictureScaling scaling)
{
    switch (scaling) {
    case PictureScaling::Fill: return QStringLiteral("fill");
    case PictureScaling::Stretch: return QStringLiteral("stretch");
    case PictureScaling::Fit: return QStringLiteral("fit");
    case PictureScaling::Center: return QStringLiteral("center");
    }
    return QStringLiteral("fill");
}

QList<DesktopPictureOutcome> SwayDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    // sway takes a background for a name it has no output of and draws it
    // nowhere: such a display fails here instead.
    QStringList known;
    SwayBackend outputs(m_runner);
    const auto list = outputs.readOutputs();
    for (const CompositorOutput& o : list.value_or(QList<CompositorOutput>()))
        known.append(o.name);

    QList<DesktopPictureOutcome> outcomes;
    for (const DesktopPictureRequest& r : requests) {
        const QString& output = r.screen.connectorName;
        QString error;
        if (!list) {
            error = QStringLiteral("sway's outputs could not be read");
        } else if (!known.contains(output)) {
            error = QStringLiteral("sway has no output named %1").arg(output);
        } else if (!SwayBackend::isLiteralWord(output)) {
            error = QStringLiteral("the display has no output name that sway accepts");
        } else if (!SwayBackend::isLiteralWord(r.file)) {
            error = QStringLiteral("sway would misread the path %1 (spaces, quotes or shell characters)").arg(r.file);
        } else {
            const CommandRunner::Result result = m_runner->run(
                kSwaymsg,
                {QStringLiteral("output"), output, QStringLiteral("bg"), r.file, backgroundMode(r.options.scaling)},
                kCommandTimeoutMs);
            error = result.failureReason(kSwaymsg);
        }
        outcomes.append({r.screen, error});
    }
    return outcomes;
}

} // namespace lunessa
