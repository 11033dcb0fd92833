// An image format for tests of the real program: a file that starts with
// "LUNESSA-HELD" reads as a small grey picture, but its read waits until the
// file named by LUNESSA_TEST_HELD_RELEASE exists. On the way in it creates the
// file named by LUNESSA_TEST_HELD_REACHED, so a test knows that a worker of the
// program is held there (a latch across processes). The program loads it only
// when a test puts its folder on QT_PLUGIN_PATH.

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QThread>
#include <QVariant>

namespace {

constexpr char kMagic[] = "LUNESSA-HELD";
constexpr QSize kSize{64, 36};

bool isHeld(QIODevice* device)
{
    return device && device->peek(sizeof kMagic - 1) == QByteArray(kMagic);
}

class HeldImageHandler : public QImageIOHandler {
public:
    bool canRead() const override { return isHeld(device()); }

    bool read(QImage* image) override
    {
        if (!isHeld(device()))
            return false;
        QFile reached(qEnvironmentVariable("LUNESSA_TEST_HELD_REACHED"));
        if (!reached.fileName().isEmpty())
            reached.open(QIODevice::WriteOnly);
        const QString release = qEnvironmentVariable("LUNESSA_TEST_HELD_RELEASE");
        const QDeadlineTimer deadline(120000);
        while (!release.isEmpty() && !QFile::exists(release) && !deadline.hasExpired())
            QThread::msleep(10);
        device()->readAll();
        *image = QImage(kSize, QImage::Format_RGB32);
        image->fill(Qt::gray);
        return true;
    }

    bool supportsOption(ImageOption option) const override { return option == Size; }
    QVariant option(ImageOption option) const override { return option == Size ? QVariant(kSize) : QVariant(); }
};

} // namespace

class HeldImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "HeldImagePlugin.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (format == "lunessaheld" || (format.isEmpty() && isHeld(device)))
            return CanRead;
        return {};
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        auto* handler = new HeldImageHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "HeldImagePlugin.moc"
