// Drives the real program through a Save & Apply the way a user does it, for
// the tests that quit the program from outside. Qt loads it as a generic
// input plugin: QT_PLUGIN_PATH names the folder above generic/, and
//   QT_QPA_GENERIC_PLUGINS=lunessa-save-and-apply:<picture>|<name>
// makes it go past the first-run wizard's welcome, drop the picture on the
// wizard, press Return in the editor once the picture is read (Save & Apply's
// shortcut), name the wallpaper in the save dialog and press Return there. At
// that moment it writes "lunessa-driver: confirmed" to standard error.
//   QT_QPA_GENERIC_PLUGINS=lunessa-save-and-apply:<picture>|<name>|close
// then also closes the main window, as its title bar's close button does, and
// writes "lunessa-driver: closed", then what is on screen whenever that
// changes: "lunessa-driver: shown busy <button>" (a window is on screen, the
// cursor busy, <button> the editor's Save & Apply button's text), "shown" (a
// window, not busy) or "nothing shown". The program has no hook for it:
// everything goes through its widgets' events.

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

QWidget* visibleWidget(const char* className)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (window->inherits(className))
            return window;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->inherits(className) && child->isVisible())
                return child;
        }
    }
    return nullptr;
}

void pressReturn(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

class SaveAndApplyDriver : public QObject {
public:
    explicit SaveAndApplyDriver(const QString& specification)
    {
        const QStringList fields = specification.split(u'|');
        m_picture = fields.value(0);
        m_name = fields.value(1, QStringLiteral("Driven"));
        m_closes = fields.value(2) == QLatin1String("close");
        m_steps.setInterval(20);
        connect(&m_steps, &QTimer::timeout, this, [this] { step(); });
        // The application object is still being made: start once its loop runs.
        QMetaObject::invokeMethod(&m_steps, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }

private:
    static void say(const QString& line)
    {
        std::fputs(qPrintable(QStringLiteral("lunessa-driver: %1\n").arg(line)), stderr);
        std::fflush(stderr);
    }

    // What is on screen, in the words of the lines above.
    static QString shown()
    {
        bool window = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            window = window || (top->isVisible() && top->isWindow() && top->windowType() == Qt::Window);
        if (!window)
            return QStringLiteral("nothing shown");
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (!cursor || cursor->shape() != Qt::WaitCursor)
            return QStringLiteral("shown");
        QString button;
        if (QWidget* editor = visibleWidget("lunessa::EditorView")) {
            for (auto* candidate : editor->findChildren<QAbstractButton*>()) {
                if (candidate->isVisible() && candidate->text().endsWith(QChar(0x2026)))
                    button = candidate->text();
            }
        }
        return QStringLiteral("shown busy %1").arg(button).trimmed();
    }

    void step()
    {
        if (m_confirmed) {
            if (!m_closed) {
                m_closed = true;
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->objectName() == QLatin1String("main") && top->isVisible())
                        top->close();
                }
                say(QStringLiteral("closed"));
            }
            if (const QString now = shown(); now != m_shown)
                say(m_shown = now);
            return;
        }
        if (QWidget* dialog = visibleWidget("lunessa::SaveDialog")) {
            if (auto* field = dialog->findChild<QLineEdit*>())
                field->setText(m_name);
            pressReturn(dialog);
            m_confirmed = true;
            if (!m_closes)
                m_steps.stop();
            say(QStringLiteral("confirmed"));
            return;
        }
        if (QWidget* editor = visibleWidget("lunessa::EditorView")) {
            // Does nothing until the picture is read and Save & Apply is enabled.
            pressReturn(editor);
            return;
        }
        if (QWidget* wizard = visibleWidget("lunessa::WizardView"); wizard && !visibleWidget("lunessa::DropZone")) {
            // The welcome step: on to the step that takes the pictures.
            for (auto* button : wizard->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->text() == QLatin1String("Continue"))
                    button->click();
            }
            return;
        }
        if (QWidget* zone = visibleWidget("lunessa::DropZone"); zone && !m_dropped) {
            m_dropped = true;
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(m_picture)});
            // The drop goes where the drag entered, as a file manager's drag does.
            QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(zone, &enter);
            QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(zone, &drop);
        }
    }

    QString m_picture;
    QString m_name;
    QTimer m_steps;
    bool m_dropped = false;
    bool m_closes = false;
    bool m_confirmed = false;
    bool m_closed = false;
    QString m_shown;
};

class SaveAndApplyDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "SaveAndApplyDriver.json")
public:
    // The application deletes what this makes, with itself.
    QObject* create(const QString& key, const QString& specification) override
    {
        return key == QLatin1String("lunessa-save-and-apply") ? new SaveAndApplyDriver(specification) : nullptr;
    }
};

} // namespace

#include "SaveAndApplyDriver.moc"
