/*
 * Replaces Qt's process-wide message handler for the lifetime of an object and puts it back in the
 * destructor, so one instance at a time can collect.
 */
#pragma once

#include <QLoggingCategory>
#include <QStringList>

namespace lunessa::test {

// Collects the messages logged in one category while it lives.
class LogCapture {
public:
    explicit LogCapture(const char* category) : m_category(category)
    {
        // Set before the handler goes in, because the static handler reaches the object through
        // this pointer alone.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const { return m_messages; }
    QList<QtMsgType> types() const { return m_types; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Messages of other categories are dropped, not passed on to the previous handler.
        if (s_current && context.category && qstrcmp(context.category, s_current->m_category) == 0) {
            s_current->m_messages.append(message);
            s_current->m_types.append(type);
        }
    }

    const char* m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
    QList<QtMsgType> m_types;
    static inline LogCapture* s_current = nullptr;
};

} // namespace lunessa::test
