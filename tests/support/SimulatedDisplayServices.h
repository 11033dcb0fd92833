#pragma once

#include "platform/screens/DisplayServices.h"

#include <QHash>
#include <QPointF>

#include <functional>

namespace lunessa {

// Display services over a list of displays set by hand, for tests and the
// offscreen platform. Transactions apply to the list; failures can be injected.
class SimulatedDisplayServices : public DisplayServices {
public:
    struct Display {
        DisplayID id = 0;
        DisplayIdentity identity;
        QString name;                         // localizedName(); empty = not in the screen list
        bool builtin = false;
        QRectF bounds;                        // configuration space, y down
        QSizeF physicalSizeMM;
        std::optional<DisplayMode> currentMode;
        QList<DisplayMode> modes;             // allModes()
        DisplayID mirrorOf = 0;
    };

    // One completed (or failed) transaction, as the simulation saw it.
    struct Transaction {
        QList<QPair<DisplayID, QPoint>> origins;          // configureOrigin calls, in call order
        QList<QPair<DisplayID, qint32>> modes;            // configureMode calls (mode IDs), in call order
        std::optional<DisplayConfigureOption> completion; // none = cancelled
        DisplayError result = kDisplayErrorNone;
    };

    // Decides where a staged origin actually lands at completion: receives the
    // display, the requested origin and its origin before the transaction.
    // The default puts every display exactly where it was asked to go.
    using OriginFilter = std::function<QPointF(DisplayID, QPointF requested, QPointF before)>;

    SimulatedDisplayServices() = default;

    // The list, in the system's order (main display first).
    void setDisplays(QList<Display> displays) { m_displays = std::move(displays); }
    void addDisplay(Display display) { m_displays.append(std::move(display)); }
    QList<Display> displays() const { return m_displays; }
    Display* display(DisplayID id);

    // Failure injection.
    void setListFails(bool fails) { m_listFails = fails; }
    void setBeginError(DisplayError error) { m_beginError = error; }
    void setOriginError(DisplayID id, DisplayError error) { m_originErrors.insert(id, error); }
    void setModeError(DisplayID id, DisplayError error) { m_modeErrors.insert(id, error); }
    void setCompleteError(DisplayError error) { m_completeError = error; }
    void setOriginFilter(OriginFilter filter) { m_originFilter = std::move(filter); }

    // What happened.
    int beginCount() const { return m_beginCount; }
    QList<Transaction> transactions() const { return m_transactions; }

    // DisplayServices
    std::optional<QList<DisplayID>> activeDisplayList() const override;
    DisplayID mirrorsDisplay(DisplayID display) const override;
    DisplayIdentity identity(DisplayID display) const override;
    bool isBuiltin(DisplayID display) const override;
    QRectF bounds(DisplayID display) const override;
    QSizeF physicalSizeMM(DisplayID display) const override;
    QString localizedName(DisplayID display) const override;
    std::optional<DisplayMode> currentMode(DisplayID display) const override;
    QList<DisplayMode> allModes(DisplayID display) const override;
    std::unique_ptr<DisplayConfiguration> beginConfiguration(DisplayError* error = nullptr) override;

private:
    class Configuration;
    friend class Configuration;

    const Display* find(DisplayID id) const;
    DisplayError apply(const Transaction& staged);
    void record(Transaction transaction) { m_transactions.append(std::move(transaction)); }

    QList<Display> m_displays;
    bool m_listFails = false;
    DisplayError m_beginError = kDisplayErrorNone;
    DisplayError m_completeError = kDisplayErrorNone;
    QHash<DisplayID, DisplayError> m_originErrors;
    QHash<DisplayID, DisplayError> m_modeErrors;
    OriginFilter m_originFilter;
    int m_beginCount = 0;
    QList<Transaction> m_transactions;
};

} // namespace lunessa
