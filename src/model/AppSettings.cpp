#include "model/AppSettings.h"

#include "platform/system/Translations.h"

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

namespace Key {
const QString hasCompletedWizard = QStringLiteral("hasCompletedWizard");
const QString bezelGap = QStringLiteral("bezelGap");
const QString bezelWidths = QStringLiteral("bezelWidths");
const QString bezelPerDisplay = QStringLiteral("bezelPerDisplay");
const QString switchesWithDisplays = QStringLiteral("switchesWithDisplays");
const QString showsMenuBarExtra = QStringLiteral("showsMenuBarExtra");
const QString displayDiagonals = QStringLiteral("displayDiagonals");
const QString arrangesDisplaysByPort = QStringLiteral("arrangesDisplaysByPort");
const QString displaySetupAssignments = QStringLiteral("displaySetupAssignments");
const QString portArrangements = QStringLiteral("portArrangements");
} // namespace Key

// Keys of settings that no longer exist; removed whenever the settings load.
const QString obsoleteKeys[] = {QStringLiteral("showInMenuBar"), QStringLiteral("launchAtLogin"),
                                QStringLiteral("appearanceMode")};

AppSettings*& sharedSlot()
{
    static AppSettings* instance = nullptr;
    return instance;
}

// ---- reading rules ----

// A switch that is on unless explicitly turned off: a stored Boolean, or the
// number 0 or 1; anything else (absent, a string such as "NO", the number 2)
// leaves the default.
bool readSwitch(const UserDefaults& defaults, const QString& key, bool fallback)
{
    const auto value = defaults.object(key);
    if (!value)
        return fallback;
    if (auto b = value->toBoolean())
        return *b;
    if (auto n = value->toNumber()) {
        if (*n == 0)
            return false;
        if (*n == 1)
            return true;
    }
    return fallback;
}

// The gap is refused when not finite and kept within the range the settings
// window offers, before anything divides or converts it.
double readBezelGap(const UserDefaults& defaults)
{
    const double gap = defaults.number(Key::bezelGap);
    if (!std::isfinite(gap))
        return 0;
    return std::clamp(gap, 0.0, AppSettings::maxBezelGap);
}

// A dictionary of numbers, or nothing when it is not one or any value is not a number.
std::optional<QMap<QString, double>> readNumberMap(const DefaultsValue& value)
{
    const auto* dict = value.dictionary();
    if (!dict)
        return std::nullopt;
    QMap<QString, double> result;
    for (auto it = dict->cbegin(); it != dict->cend(); ++it) {
        const auto number = it.value().toNumber();
        if (!number)
            return std::nullopt;
        result.insert(it.key(), *number);
    }
    return result;
}

// Taken whole or not at all: one malformed entry empties the map.
AppSettings::BezelWidths readBezelWidths(const UserDefaults& defaults)
{
    const auto value = defaults.object(Key::bezelWidths);
    const auto* dict = value ? value->dictionary() : nullptr;
    if (!dict)
        return {};
    AppSettings::BezelWidths result;
    for (auto it = dict->cbegin(); it != dict->cend(); ++it) {
        auto entry = readNumberMap(it.value());
        if (!entry)
            return {};
        result.insert(it.key(), *entry);
    }
    return result;
}

AppSettings::DisplayDiagonals readDisplayDiagonals(const UserDefaults& defaults)
{
    const auto value = defaults.object(Key::displayDiagonals);
    if (!value)
        return {};
    return readNumberMap(*value).value_or(AppSettings::DisplayDiagonals{});
}

// A record stored as JSON data: absent, not data, or not decodable gives the
// empty record (the stored data is left as it is).
template <class Record>
Record readJsonRecord(const UserDefaults& defaults, const QString& key)
{
    const auto value = defaults.object(key);
    if (!value)
        return {};
    const std::optional<QByteArray> data = value->toData();
    if (!data)
        return {};
    return Record::fromJsonData(*data).value_or(Record{});
}

DefaultsValue numberMapValue(const QMap<QString, double>& map)
{
    DefaultsValue::Dictionary dict;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        dict.insert(it.key(), DefaultsValue(it.value()));
    return DefaultsValue(dict);
}

// The one clamp of a bezel side: at most the maximum, and 0 for a negative
// width or NaN.
double clampBezelWidth(double width)
{
    const double capped = std::min(width, AppSettings::maxBezelWidth);
    return capped >= 0 ? capped : 0;
}

// The setting rule: store, write the key, and notify only for a real change.
// Values compare with ==, so a NaN on either side counts as a change.
template <class T, class Write>
void assign(AppSettings* self, T& stored, const T& value, Write write, void (AppSettings::*changed)())
{
    const bool differs = !(stored == value);
    stored = value;
    write();
    if (differs)
        Q_EMIT(self->*changed)();
}

} // namespace

AppSettings& AppSettings::shared()
{
    AppSettings*& instance = sharedSlot();
    if (!instance)
        instance = new AppSettings(UserDefaults::standard());
    return *instance;
}

void AppSettings::resetShared()
{
    delete sharedSlot();
    sharedSlot() = nullptr;
}

AppSettings::AppSettings(std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    // Read in declaration order; nothing is written back, so an absent or
    // unreadable key stays as it is until its property is set.
    const UserDefaults& d = *m_defaults;
    m_hasCompletedWizard = d.boolean(Key::hasCompletedWizard);
    m_bezelGap = readBezelGap(d);
    m_bezelWidths = readBezelWidths(d);
    m_bezelPerDisplay = d.boolean(Key::bezelPerDisplay);
    m_switchesWithDisplays = readSwitch(d, Key::switchesWithDisplays, true);
    m_showsMenuBarExtra = readSwitch(d, Key::showsMenuBarExtra, true);
    m_displayDiagonals = readDisplayDiagonals(d);
    m_displaySetupAssignments = readJsonRecord<DisplaySetupAssignments>(d, Key::displaySetupAssignments);
    m_arrangesDisplaysByPort = readSwitch(d, Key::arrangesDisplaysByPort, true);
    m_portArrangements = readJsonRecord<PortArrangements>(d, Key::portArrangements);

    for (const QString& key : obsoleteKeys)
        m_defaults->remove(key);
}

AppSettings::~AppSettings()
{
    if (sharedSlot() == this)
        sharedSlot() = nullptr;
}

void AppSettings::setHasCompletedWizard(bool value)
{
    assign(this, m_hasCompletedWizard, value, [&] { m_defaults->set(Key::hasCompletedWizard, value); },
           &AppSettings::hasCompletedWizardChanged);
}

void AppSettings::setBezelGap(double value)
{
    assign(this, m_bezelGap, value, [&] { m_defaults->set(Key::bezelGap, value); }, &AppSettings::bezelGapChanged);
}

void AppSettings::setBezelWidths(const BezelWidths& value)
{
    assign(this, m_bezelWidths, value, [&] { writeBezelWidths(); }, &AppSettings::bezelWidthsChanged);
}

void AppSettings::setBezelPerDisplay(bool value)
{
    assign(this, m_bezelPerDisplay, value, [&] { m_defaults->set(Key::bezelPerDisplay, value); },
           &AppSettings::bezelPerDisplayChanged);
}

void AppSettings::setSwitchesWithDisplays(bool value)
{
    assign(this, m_switchesWithDisplays, value, [&] { m_defaults->set(Key::switchesWithDisplays, value); },
           &AppSettings::switchesWithDisplaysChanged);
}

void AppSettings::setShowsMenuBarExtra(bool value)
{
    assign(this, m_showsMenuBarExtra, value, [&] { m_defaults->set(Key::showsMenuBarExtra, value); },
           &AppSettings::showsMenuBarExtraChanged);
}

void AppSettings::setDisplayDiagonals(const DisplayDiagonals& value)
{
    assign(this, m_displayDiagonals, value, [&] { writeDisplayDiagonals(); }, &AppSettings::displayDiagonalsChanged);
}

void AppSettings::setDisplaySetupAssignments(const DisplaySetupAssignments& value)
{
    assign(this, m_displaySetupAssignments, value, [&] { saveDisplaySetupAssignments(); },
           &AppSettings::displaySetupAssignmentsChanged);
}

void AppSettings::setPortArrangements(const PortArrangements& value)
{
    assign(this, m_portArrangements, value, [&] { savePortArrangements(); }, &AppSettings::portArrangementsChanged);
}

void AppSettings::setArrangesDisplaysByPort(bool value)
{
    assign(this, m_arrangesDisplaysByPort, value, [&] { m_defaults->set(Key::arrangesDisplaysByPort, value); },
           &AppSettings::arrangesDisplaysByPortChanged);
}

void AppSettings::modifyBezelWidths(const std::function<void(BezelWidths&)>& change)
{
    change(m_bezelWidths);
    writeBezelWidths();
    Q_EMIT bezelWidthsChanged();
}

void AppSettings::modifyDisplayDiagonals(const std::function<void(DisplayDiagonals&)>& change)
{
    change(m_displayDiagonals);
    writeDisplayDiagonals();
    Q_EMIT displayDiagonalsChanged();
}

void AppSettings::modifyDisplaySetupAssignments(const std::function<void(DisplaySetupAssignments&)>& change)
{
    change(m_displaySetupAssignments);
    saveDisplaySetupAssignments();
    Q_EMIT displaySetupAssignmentsChanged();
}

void AppSettings::modifyPortArrangements(const std::function<void(PortArrangements&)>& change)
{
    change(m_portArrangements);
    savePortArrangements();
    Q_EMIT portArrangementsChanged();
}

// Both records are bounded when they are written, however they grew (a
// record from an older version, one assigned whole), so that the settings
// file stays far inside what a start reads.
void AppSettings::saveDisplaySetupAssignments()
{
    m_displaySetupAssignments.forgetLeastRecentlyUsed();
    m_defaults->set(Key::displaySetupAssignments, DefaultsValue(m_displaySetupAssignments.toJsonData()));
}

void AppSettings::savePortArrangements()
{
    m_portArrangements.forgetLeastRecentlyUsed();
    if (const std::optional<QByteArray> data = m_portArrangements.toJsonData())
        m_defaults->set(Key::portArrangements, DefaultsValue(*data));
}

void AppSettings::writeBezelWidths()
{
    DefaultsValue::Dictionary dict;
    for (auto it = m_bezelWidths.cbegin(); it != m_bezelWidths.cend(); ++it)
        dict.insert(it.key(), numberMapValue(it.value()));
    m_defaults->set(Key::bezelWidths, DefaultsValue(dict));
}

void AppSettings::writeDisplayDiagonals()
{
    m_defaults->set(Key::displayDiagonals, numberMapValue(m_displayDiagonals));
}

Bezel AppSettings::bezel(quint32 displayID) const
{
    const double half = m_bezelGap * 0.5;
    Bezel bezel{half, half};
    const auto entry = m_bezelWidths.constFind(QString::number(displayID));
    if (entry != m_bezelWidths.cend()) {
        bezel.horizontal = entry->value(QStringLiteral("horizontal"), half);
        bezel.vertical = entry->value(QStringLiteral("vertical"), half);
    }
    return {clampBezelWidth(bezel.horizontal), clampBezelWidth(bezel.vertical)};
}

void AppSettings::setBezel(double horizontal, double vertical, quint32 displayID)
{
    const QString key = QString::number(displayID);
    const QMap<QString, double> entry{{QStringLiteral("horizontal"), clampBezelWidth(horizontal)},
                                      {QStringLiteral("vertical"), clampBezelWidth(vertical)}};
    modifyBezelWidths([&](BezelWidths& widths) { widths.insert(key, entry); });
}

QString displayCountText(int count)
{
    if (count <= 0)
        return tr("No displays connected");
    return tr("%n displays connected", count);
}

} // namespace lunessa
