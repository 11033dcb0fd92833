#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace lunessa::test {

// Sets or removes environment variables of this process for one scope and
// puts back what was there when it ends (a failed assertion included).
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const QByteArray& name, const QByteArray& value)
    {
        save(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name)
    {
        save(name);
        qunsetenv(name.constData());
    }

private:
    void save(const QByteArray& name)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                           : std::nullopt});
    }
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

} // namespace lunessa::test
