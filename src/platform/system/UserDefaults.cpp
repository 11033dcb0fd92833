#include "platform/system/UserDefaults.h"

#include "platform/formats/SafePropertyList.h"
#include "platform/system/Log.h"
#include "platform/system/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <plist/plist.h>

#include <clocale>
#include <locale.h>

namespace lunessa {

// ---- DefaultsValue ----

DefaultsValue::DefaultsValue(bool value) : m_type(Type::boolean), m_boolean(value) {}
DefaultsValue::DefaultsValue(double value) : m_type(Type::real), m_real(value) {}
// A property list written as XML cannot hold U+0000, and libplist would cut
// the string there; the value in memory drops it too, so that it is what the
// next start reads.
DefaultsValue::DefaultsValue(const QString& value)
    : m_type(Type::string)
    , m_string(value.contains(QChar(0)) ? QString(value).remove(QChar(0)) : value)
{
}
DefaultsValue::DefaultsValue(const char* utf8) : DefaultsValue(QString::fromUtf8(utf8)) {}
DefaultsValue::DefaultsValue(const QByteArray& data) : m_type(Type::data), m_data(data) {}
DefaultsValue::DefaultsValue(const Array& array) : m_type(Type::array), m_array(array) {}
DefaultsValue::DefaultsValue(const Dictionary& dictionary) : m_type(Type::dictionary), m_dictionary(dictionary) {}

std::optional<bool> DefaultsValue::toBoolean() const
{
    return m_type == Type::boolean ? std::optional<bool>(m_boolean) : std::nullopt;
}

std::optional<qint64> DefaultsValue::toInteger() const
{
    return m_type == Type::integer ? std::optional<qint64>(m_integer) : std::nullopt;
}

std::optional<double> DefaultsValue::toReal() const
{
    return m_type == Type::real ? std::optional<double>(m_real) : std::nullopt;
}

std::optional<QString> DefaultsValue::toString() const
{
    return m_type == Type::string ? std::optional<QString>(m_string) : std::nullopt;
}

std::optional<QByteArray> DefaultsValue::toData() const
{
    return m_type == Type::data ? std::optional<QByteArray>(m_data) : std::nullopt;
}

const DefaultsValue::Array* DefaultsValue::array() const
{
    return m_type == Type::array ? &m_array : nullptr;
}

const DefaultsValue::Dictionary* DefaultsValue::dictionary() const
{
    return m_type == Type::dictionary ? &m_dictionary : nullptr;
}

std::optional<double> DefaultsValue::toNumber() const
{
    if (m_type == Type::integer)
        return double(m_integer);
    if (m_type == Type::real)
        return m_real;
    return std::nullopt;
}

bool DefaultsValue::operator==(const DefaultsValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::boolean: return m_boolean == other.m_boolean;
    case Type::integer: return m_integer == other.m_integer;
    case Type::real: return m_real == other.m_real;
    case Type::string: return m_string == other.m_string;
    case Type::data: return m_data == other.m_data;
    case Type::array: return m_array == other.m_array;
    case Type::dictionary: return m_dictionary == other.m_dictionary;
    }
    return false;
}

// ---- property-list conversion ----

namespace {

// libplist formats and parses reals with the C library, which follows the
// process's numeric locale; a decimal comma would corrupt every real. The
// conversion therefore runs under the "C" locale on this thread.
class CNumericLocale {
public:
    CNumericLocale()
        : m_locale(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~CNumericLocale()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = locale_t(nullptr);
};

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t toPlist(const DefaultsValue& value)
{
    switch (value.type()) {
    case DefaultsValue::Type::boolean: return plist_new_bool(*value.toBoolean() ? 1 : 0);
    // Negative integers are kept as their two's complement; the XML form prints them signed.
    case DefaultsValue::Type::integer: return plist_new_uint(static_cast<uint64_t>(*value.toInteger()));
    case DefaultsValue::Type::real: return plist_new_real(*value.toReal());
    case DefaultsValue::Type::string: return plist_new_string(value.toString()->toUtf8().constData());
    case DefaultsValue::Type::data: {
        const QByteArray data = *value.toData();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case DefaultsValue::Type::array: {
        plist_t array = plist_new_array();
        for (const DefaultsValue& item : *value.array())
            plist_array_append_item(array, toPlist(item));
        return array;
    }
    case DefaultsValue::Type::dictionary: {
        plist_t dict = plist_new_dict();
        const auto& entries = *value.dictionary();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toPlist(it.value()));
        return dict;
    }
    }
    return plist_new_string("");
}

// Where a value lies in the file, as text only for the log: building it for
// every value would copy a long key once for each value below it. Keys are
// shortened, so that the text stays a line whatever the file holds.
struct ValuePath {
    const ValuePath* parent = nullptr;
    const QString* key = nullptr; // in a dictionary; otherwise at `index` of an array
    size_t index = 0;

    QString text() const
    {
        if (!parent)
            return QString();
        if (!key)
            return parent->text() + QStringLiteral("[%1]").arg(index);
        constexpr qsizetype longest = 40;
        return parent->text() + QLatin1Char('/')
            + (key->size() > longest ? key->left(longest) + QStringLiteral("…") : *key);
    }
};

// The values of types the store does not keep: how many, and where the first
// lies. Logged once, as a file can hold thousands.
struct DroppedValues {
    qsizetype count = 0;
    QString first;
};

// Nothing for node types the store does not keep (dates, UIDs); they are dropped.
std::optional<DefaultsValue> fromPlist(plist_t node, const ValuePath& path, DroppedValues& dropped)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return DefaultsValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return DefaultsValue(static_cast<qint64>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return DefaultsValue(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return DefaultsValue(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return DefaultsValue(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_ARRAY: {
        DefaultsValue::Array array;
        const std::vector<void*> items = SafePropertyList::arrayItems(node);
        array.reserve(qsizetype(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            if (auto item = fromPlist(static_cast<plist_t>(items[i]), ValuePath{&path, nullptr, i}, dropped))
                array.append(*item);
        }
        return DefaultsValue(array);
    }
    case PLIST_DICT: {
        DefaultsValue::Dictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!item) {
                free(key);
                break;
            }
            const QString name = QString::fromUtf8(key);
            free(key);
            if (auto value = fromPlist(item, ValuePath{&path, &name, 0}, dropped))
                dict.insert(name, *value);
        }
        free(iter);
        return DefaultsValue(dict);
    }
    default:
        if (dropped.count++ == 0)
            dropped.first = path.text();
        return std::nullopt;
    }
}

// Far beyond any real settings file; a larger file is treated as unreadable.
constexpr qint64 maxSettingsFileSize = qint64(64) * 1024 * 1024;

std::shared_ptr<UserDefaults>& standardSlot()
{
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}

} // namespace

// ---- UserDefaults ----

UserDefaults::UserDefaults(const QString& filePath)
    : m_filePath(filePath)
{
    removeInterruptedWrites();
    load();
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory(const DefaultsValue::Dictionary& initial)
{
    std::shared_ptr<UserDefaults> defaults(new UserDefaults());
    defaults->m_values = initial;
    return defaults;
}

QString UserDefaults::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Lunessa/settings.plist");
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_shared<UserDefaults>(defaultFilePath());
    return slot;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults)
{
    standardSlot() = std::move(defaults);
}

std::optional<DefaultsValue> UserDefaults::object(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

bool UserDefaults::boolean(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return false;
    if (auto b = value->toBoolean())
        return *b;
    if (auto n = value->toNumber())
        return *n != 0;
    return false;
}

double UserDefaults::number(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    if (auto n = value->toNumber())
        return *n;
    if (auto b = value->toBoolean())
        return *b ? 1 : 0;
    return 0;
}

void UserDefaults::set(const QString& key, const DefaultsValue& value)
{
    m_values.insert(key, value);
    persist();
}

void UserDefaults::remove(const QString& key)
{
    if (m_values.remove(key) > 0)
        persist();
}

void UserDefaults::load()
{
    if (!QFileInfo::exists(m_filePath) && !QFileInfo(m_filePath).isSymLink())
        return;
    auto unreadable = [this](const QString& why) {
        m_unreadableFileOnDisk = true;
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Settings file %1 %2; starting from default settings").arg(m_filePath, why);
    };
    // Only a regular file: a FIFO in its place would hold the start for ever.
    QFile file;
    QString error;
    if (!RegularFile::open(file, m_filePath, &error))
        return unreadable(QStringLiteral("cannot be read (%1)").arg(error));
    if (file.size() > maxSettingsFileSize)
        return unreadable(QStringLiteral("is too large"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unreadable(QStringLiteral("cannot be read (%1)").arg(file.errorString()));

    QString why;
    std::optional<DefaultsValue::Dictionary> values = decode(bytes, &why);
    if (!values)
        return unreadable(why);
    m_values = std::move(*values);
}

std::optional<DefaultsValue::Dictionary> UserDefaults::decode(const QByteArray& bytes, QString* why)
{
    PlistNode owner;
    QString reason;
    {
        CNumericLocale cLocale;
        owner = SafePropertyList::parse(bytes, &reason);
    }
    plist_t root = static_cast<plist_t>(owner.get());
    if (root && plist_get_node_type(root) != PLIST_DICT)
        reason = QStringLiteral("does not hold a dictionary");
    else if (root) {
        DroppedValues dropped;
        const std::optional<DefaultsValue> values = fromPlist(root, ValuePath(), dropped);
        if (dropped.count > 0) {
            qCWarning(lcWallpaper).noquote()
                << QStringLiteral("Settings: ignoring %1 value(s) of an unsupported type, the first at %2")
                       .arg(dropped.count)
                       .arg(dropped.first);
        }
        if (values && values->dictionary())
            return *values->dictionary();
        return DefaultsValue::Dictionary();
    }
    if (why)
        *why = reason;
    return std::nullopt;
}

QByteArray UserDefaults::encode(const DefaultsValue::Dictionary& values)
{
    QByteArray xml;
    PlistPtr root(toPlist(DefaultsValue(values)));
    CNumericLocale cLocale;
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &text, &length);
    if (text) {
        xml = QByteArray(text, qsizetype(length));
        plist_to_xml_free(text);
    }
    return xml;
}

void UserDefaults::removeInterruptedWrites()
{
    // A write that stopped between creating its temporary file and the rename
    // leaves that file next to ours. Only regular files under exactly that
    // name go; anything else in the folder is someone else's.
    const QFileInfo settingsFile(m_filePath);
    const QString fileName = settingsFile.fileName();
    const QDir folder = settingsFile.absoluteDir();
    // No name filter: a wildcard is compiled into a regular expression, a
    // cost every start would pay for a folder of a few files.
    const QStringList candidates = folder.entryList(QDir::Files | QDir::NoSymLinks);
    for (const QString& name : candidates) {
        if (!RegularFile::isSaveFileTemporary(name, fileName))
            continue;
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isFile() && QFile::remove(path))
            qCInfo(lcWallpaper).noquote() << QStringLiteral("Removed %1, left by an interrupted settings write").arg(path);
    }
}

bool UserDefaults::keepUnreadableFileAside()
{
    QString aside = m_filePath + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_filePath + QStringLiteral(".unreadable-%1").arg(n);
    if (!RegularFile::copy(m_filePath, aside)) {
        qCCritical(lcWallpaper).noquote()
            << QStringLiteral("Settings file %1 could not be kept aside; settings changes stay in memory for this run")
                   .arg(m_filePath);
        return false;
    }
    qCWarning(lcWallpaper).noquote()
        << QStringLiteral("Unreadable settings file kept as %1 before writing new settings").arg(aside);
    return true;
}

void UserDefaults::persist()
{
    if (m_filePath.isEmpty())
        return;
    m_lastWriteSucceeded = false;
    if (m_writesDisabled)
        return;
    if (m_unreadableFileOnDisk) {
        // The file may have gone in the meantime; then there is nothing to keep.
        if (QFileInfo::exists(m_filePath) && !keepUnreadableFileAside()) {
            m_writesDisabled = true;
            return;
        }
        m_unreadableFileOnDisk = false;
    }

    const QByteArray xml = encode(m_values);
    if (xml.isEmpty()) {
        qCCritical(lcWallpaper) << "Settings could not be encoded as a property list";
        return;
    }

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Unbuffered: Qt 6.4's commit() does not notice a write error that only
    // surfaces in its final flush and would replace the file with a cut one.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(xml) != xml.size() || !file.commit()) {
        qCCritical(lcWallpaper).noquote()
            << QStringLiteral("Settings could not be written to %1: %2").arg(m_filePath, file.errorString());
        return;
    }
    m_lastWriteSucceeded = true;
}

} // namespace lunessa
