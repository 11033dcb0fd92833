#pragma once

#include "displays/Bezel.h"
#include "displays/DisplaySetupAssignments.h"
#include "displays/PortArrangements.h"
#include "platform/system/UserDefaults.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace lunessa {

// The user's settings as observable properties, loaded from the user defaults
// when the object is made and written back to the key of the same name each
// time a property is set. One shared instance per process (shared()); tests may
// make their own over an in-memory store. Lives on the GUI thread.
//
// Every assignment writes its key, also when the value did not change; the
// NOTIFY signal is sent only for a real change. The two maps can also be
// changed in place (modify...()), which always notifies and writes the whole map.
class AppSettings : public QObject {
    Q_OBJECT
public:
    // Per-display bezels: display ID in decimal -> {"horizontal", "vertical"} in points.
    using BezelWidths = QMap<QString, QMap<QString, double>>;
    // Diagonal overrides in inches, keyed by display key.
    using DisplayDiagonals = QMap<QString, double>;

private:
    Q_PROPERTY(bool hasCompletedWizard READ hasCompletedWizard WRITE setHasCompletedWizard NOTIFY
                   hasCompletedWizardChanged)
    Q_PROPERTY(double bezelGap READ bezelGap WRITE setBezelGap NOTIFY bezelGapChanged)
    Q_PROPERTY(BezelWidths bezelWidths READ bezelWidths WRITE setBezelWidths NOTIFY bezelWidthsChanged)
    Q_PROPERTY(bool bezelPerDisplay READ bezelPerDisplay WRITE setBezelPerDisplay NOTIFY bezelPerDisplayChanged)
    Q_PROPERTY(bool switchesWithDisplays READ switchesWithDisplays WRITE setSwitchesWithDisplays NOTIFY
                   switchesWithDisplaysChanged)
    Q_PROPERTY(bool showsMenuBarExtra READ showsMenuBarExtra WRITE setShowsMenuBarExtra NOTIFY
                   showsMenuBarExtraChanged)
    Q_PROPERTY(DisplayDiagonals displayDiagonals READ displayDiagonals WRITE setDisplayDiagonals NOTIFY
                   displayDiagonalsChanged)
    Q_PROPERTY(DisplaySetupAssignments displaySetupAssignments READ displaySetupAssignments WRITE
                   setDisplaySetupAssignments NOTIFY displaySetupAssignmentsChanged)
    Q_PROPERTY(bool arrangesDisplaysByPort READ arrangesDisplaysByPort WRITE setArrangesDisplaysByPort NOTIFY
                   arrangesDisplaysByPortChanged)
    Q_PROPERTY(PortArrangements portArrangements READ portArrangements WRITE setPortArrangements NOTIFY
                   portArrangementsChanged)

public:
    // The widest bezel side that setBezel() stores, in points.
    static constexpr double maxBezelWidth = 500;
    // The range the settings window keeps the gap in, in points.
    static constexpr double maxBezelGap = 1000;

    // The process-wide settings over UserDefaults::standard(), made on first use.
    static AppSettings& shared();
    // Drops the shared instance so that the next shared() loads again from
    // UserDefaults::standard() (tests only; nothing may still hold the old one).
    static void resetShared();

    // Loads every property from `defaults` and removes the obsolete keys.
    explicit AppSettings(std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);
    ~AppSettings() override;

    bool hasCompletedWizard() const { return m_hasCompletedWizard; }
    double bezelGap() const { return m_bezelGap; }
    BezelWidths bezelWidths() const { return m_bezelWidths; }
    bool bezelPerDisplay() const { return m_bezelPerDisplay; }
    bool switchesWithDisplays() const { return m_switchesWithDisplays; }
    bool showsMenuBarExtra() const { return m_showsMenuBarExtra; }
    DisplayDiagonals displayDiagonals() const { return m_displayDiagonals; }
    // The preset remembered per display setup ("displaySetupAssignments", JSON data).
    DisplaySetupAssignments displaySetupAssignments() const { return m_displaySetupAssignments; }
    bool arrangesDisplaysByPort() const { return m_arrangesDisplaysByPort; }
    // The arrangement remembered per port layout ("portArrangements", JSON data).
    PortArrangements portArrangements() const { return m_portArrangements; }

    // Setters store without validation or clamping (callers clamp where they must).
    void setHasCompletedWizard(bool value);
    void setBezelGap(double value);
    void setBezelWidths(const BezelWidths& value);
    void setBezelPerDisplay(bool value);
    void setSwitchesWithDisplays(bool value);
    void setShowsMenuBarExtra(bool value);
    void setDisplayDiagonals(const DisplayDiagonals& value);
    void setDisplaySetupAssignments(const DisplaySetupAssignments& value);
    void setArrangesDisplaysByPort(bool value);
    void setPortArrangements(const PortArrangements& value);

    // In-place changes of a map (an entry added, changed or removed): always one
    // notification, and the whole map is written.
    void modifyBezelWidths(const std::function<void(BezelWidths&)>& change);
    void modifyDisplayDiagonals(const std::function<void(DisplayDiagonals&)>& change);
    // In-place changes of the two display records: always one notification, and
    // the whole record is written. Callers then save once more, as for any change.
    void modifyDisplaySetupAssignments(const std::function<void(DisplaySetupAssignments&)>& change);
    void modifyPortArrangements(const std::function<void(PortArrangements&)>& change);

    // Write the whole record as JSON data under its key. When it cannot be
    // encoded (a number that is not finite), nothing is written and the stored
    // data stays as it was.
    void saveDisplaySetupAssignments();
    void savePortArrangements();

    // The bezel of a display: its entry in bezelWidths, each side falling back
    // on half of bezelGap. Every side is clamped to 0...maxBezelWidth (a NaN
    // gives 0), so hand-edited settings cannot feed the layout wild numbers.
    Bezel bezel(quint32 displayID) const;
    // Stores the display's bezel, each side clamped to 0...maxBezelWidth (NaN
    // gives 0), replacing its whole entry; always notifies.
    void setBezel(double horizontal, double vertical, quint32 displayID);

    const std::shared_ptr<UserDefaults>& defaults() const { return m_defaults; }

Q_SIGNALS:
    void hasCompletedWizardChanged();
    void bezelGapChanged();
    void bezelWidthsChanged();
    void bezelPerDisplayChanged();
    void switchesWithDisplaysChanged();
    void showsMenuBarExtraChanged();
    void displayDiagonalsChanged();
    void displaySetupAssignmentsChanged();
    void arrangesDisplaysByPortChanged();
    void portArrangementsChanged();

private:
    void writeBezelWidths();
    void writeDisplayDiagonals();

    std::shared_ptr<UserDefaults> m_defaults;
    bool m_hasCompletedWizard = false;
    double m_bezelGap = 0;
    BezelWidths m_bezelWidths;
    bool m_bezelPerDisplay = false;
    bool m_switchesWithDisplays = true;
    bool m_showsMenuBarExtra = true;
    DisplayDiagonals m_displayDiagonals;
    DisplaySetupAssignments m_displaySetupAssignments;
    bool m_arrangesDisplaysByPort = true;
    PortArrangements m_portArrangements;
};

// The localized count of connected displays: "No displays connected" for 0 or
// less, otherwise "%n displays connected" with its plural forms.
QString displayCountText(int count);

} // namespace lunessa
