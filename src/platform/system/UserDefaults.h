#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <optional>

namespace lunessa {

// One value of the user defaults: a property-list value that keeps its type.
// Readers ask for the type they expect and get nothing for any other stored
// type, so a setting can tell a stored Boolean from the string "NO" or from the
// number 2.
class DefaultsValue {
public:
    enum class Type { boolean, integer, real, string, data, array, dictionary };
    using Array = QList<DefaultsValue>;
    using Dictionary = QMap<QString, DefaultsValue>;

    DefaultsValue(bool value);
    // Any integer type (int, qint64, quint32 display IDs, ...) is stored as a 64-bit integer.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    DefaultsValue(T value)
        : m_type(Type::integer)
        , m_integer(static_cast<qint64>(value))
    {
    }
    DefaultsValue(double value);
    DefaultsValue(const QString& value);  // without any U+0000, which the file cannot hold
    DefaultsValue(const char* utf8); // a string, never a Boolean
    DefaultsValue(const QByteArray& data);
    DefaultsValue(const Array& array);
    DefaultsValue(const Dictionary& dictionary);

    Type type() const { return m_type; }

    // Each gives a value only when the stored type is exactly that type.
    std::optional<bool> toBoolean() const;
    std::optional<qint64> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<QString> toString() const;
    std::optional<QByteArray> toData() const;
    const Array* array() const;
    const Dictionary* dictionary() const;

    // An integer or a real, as a double; nothing for every other type.
    std::optional<double> toNumber() const;

    // Same type and same content (reals compare as floating-point numbers).
    bool operator==(const DefaultsValue& other) const;

private:
    Type m_type;
    bool m_boolean = false;
    qint64 m_integer = 0;
    double m_real = 0;
    QString m_string;
    QByteArray m_data;
    Array m_array;
    Dictionary m_dictionary;
};

// The user's settings: typed values under string keys, kept in memory and, for
// a store with a file, written atomically to that file as an XML property list
// on every change. Confined to the main thread.
//
// A settings file that exists but cannot be read or parsed is treated as empty.
// It is never lost: before the first write replaces it, it is copied aside as
// "<file>.unreadable" (numbered when that exists); when that copy cannot be made,
// the store keeps its changes in memory only for the rest of the run. Loading
// removes the temporary files of writes that were interrupted.
class UserDefaults {
public:
    // A store backed by the given file, loaded at once.
    explicit UserDefaults(const QString& filePath);
    // A store that lives in memory only (tests).
    static std::shared_ptr<UserDefaults> inMemory(const DefaultsValue::Dictionary& initial = {});

    // $XDG_CONFIG_HOME/Lunessa/settings.plist (default ~/.config/Lunessa/settings.plist).
    static QString defaultFilePath();

    // The process-wide store, created from defaultFilePath() on first use.
    static std::shared_ptr<UserDefaults> standard();
    // Replaces the process-wide store (tests); nullptr makes the next standard()
    // load the default file again.
    static void setStandard(std::shared_ptr<UserDefaults> defaults);

    QString filePath() const { return m_filePath; }

    // The stored value of a key, of any type.
    std::optional<DefaultsValue> object(const QString& key) const;
    bool contains(const QString& key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }
    DefaultsValue::Dictionary dictionaryRepresentation() const { return m_values; }

    // Platform readings: a stored Boolean or number is read as such, anything
    // else (a string, data, a collection, or nothing) as absent.
    bool boolean(const QString& key) const;   // absent: false; a number: non-zero
    double number(const QString& key) const;  // absent: 0; a Boolean: 0 or 1

    // Stores a value and writes the file (also when the value is unchanged).
    void set(const QString& key, const DefaultsValue& value);
    // Removes a key; writes the file only when the key was there.
    void remove(const QString& key);

    // Whether the last write reached the file (always true in memory).
    bool lastWriteSucceeded() const { return m_lastWriteSucceeded; }

    // The values a settings file's bytes hold; nothing, with the reason in
    // `why`, when they are no property list of a dictionary.
    static std::optional<DefaultsValue::Dictionary> decode(const QByteArray& bytes, QString* why = nullptr);
    // The values as the XML property list the file holds; empty when they
    // could not be encoded.
    static QByteArray encode(const DefaultsValue::Dictionary& values);

private:
    UserDefaults() = default;
    void load();
    void removeInterruptedWrites();
    void persist();
    bool keepUnreadableFileAside();

    QString m_filePath; // empty: in memory only
    DefaultsValue::Dictionary m_values;
    bool m_unreadableFileOnDisk = false; // the file exists but could not be read or parsed
    bool m_writesDisabled = false;       // the unreadable file could not be kept aside
    bool m_lastWriteSucceeded = true;
};

} // namespace lunessa
