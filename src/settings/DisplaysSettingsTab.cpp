#include "settings/DisplaysSettingsTab.h"

#include "displays/DisplayConfigurator.h"
#include "engine/WallpaperManager.h"
#include "model/AppSettings.h"
#include "platform/Clock.h"
#include "platform/DisplayServices.h"
#include "platform/Log.h"
#include "platform/ScreenSource.h"
#include "platform/Translations.h"
#include "settings/FormRow.h"
#include "settings/FormSection.h"
#include "settings/FormStyle.h"
#include "settings/NumberField.h"
#include "settings/SettingsForm.h"
#include "settings/StepSlider.h"
#include "settings/SwitchToggle.h"
#include "ui/CoolDarkButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace lunessa {

using namespace std::chrono_literals;

namespace {

CoolDarkButtonStyle compactButton(bool primary = false)
{
    return CoolDarkButtonStyle{primary, false, CoolDarkButtonStyle::Size::compact};
}

} // namespace

DisplaysSettingsTab::DisplaysSettingsTab(WallpaperManager& manager,
                                         std::function<ArrangementTestHooks(DisplaysSettingsTab&)> makeArrangementTest,
                                         QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_settings(manager.settings())
    , m_services(*manager.services().displayServices)
    , m_clock(manager.clock())
{
    if (makeArrangementTest)
        m_arrangement = makeArrangementTest(*this);

    setFixedHeight(fixedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new SettingsForm(this);
    layout->addWidget(m_form);

    m_windowSection = new FormSection(lunessa::tr("Window size"));
    m_form->addSection(m_windowSection);
    buildWindowSizeSection();
    buildArrangementSection();
    buildPortsSection();

    if (const auto& screens = manager.services().screens)
        connect(screens.get(), &ScreenSource::screensChanged, this, &DisplaysSettingsTab::screensChanged);
    // A change that waits for Keep or Revert never outlives the application.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DisplaysSettingsTab::revertModes);
}

DisplaysSettingsTab::~DisplaysSettingsTab()
{
    revertModes();
    cancelCountdown();
}

// ---- Lifecycle ----

void DisplaysSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        appeared();
}

void DisplaysSettingsTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        disappeared();
}

void DisplaysSettingsTab::appeared()
{
    reloadDisplays();
    if (m_arrangement.setOnFinish) {
        QPointer<DisplaysSettingsTab> tab(this);
        m_arrangement.setOnFinish([tab](bool kept) {
            if (tab)
                tab->arrangementFinished(kept);
        });
    }
    updateArrangementButton();
}

void DisplaysSettingsTab::disappeared()
{
    if (m_pending)
        revertModes();
}

void DisplaysSettingsTab::screensChanged()
{
    // While a change waits, the rows keep what they showed before it.
    if (!m_pending)
        reloadDisplays();
}

// ---- Window size: state ----

bool DisplaysSettingsTab::isCountingDown() const
{
    return m_countdown && !m_countdown->isCancelled() && m_pending.has_value();
}

void DisplaysSettingsTab::setIndex(double index)
{
    if (index == m_index)
        return;
    m_index = index;
    updateSizeControls();
}

std::optional<DisplayScaling::Option> DisplaysSettingsTab::selectedOption() const
{
    if (m_options.isEmpty())
        return std::nullopt;
    const double rounded = std::round(m_index); // halves away from zero
    const qsizetype last = m_options.size() - 1;
    const qsizetype position = rounded <= 0 ? 0 : rounded >= double(last) ? last : qsizetype(rounded);
    return m_options.at(position);
}

QMap<quint32, ScreenMode> DisplaysSettingsTab::currentModes() const
{
    QMap<quint32, ScreenMode> modes;
    for (const ScalingDisplay& display : m_displays)
        modes.insert(display.id, display.current);
    return modes;
}

void DisplaysSettingsTab::reloadDisplays()
{
    m_displays = DisplayConfigurator::scalingDisplays(m_services, m_settings.displayDiagonals());
    m_options = DisplayScaling::options(m_displays);
    const std::optional<qsizetype> closest = DisplayScaling::closestOptionIndex(m_options, m_displays);
    m_index = closest ? double(*closest) : 0.0;
    buildWindowSizeSection();
}

QString DisplaysSettingsTab::sizeText(const ScreenMode& mode)
{
    return QString::number(mode.width) + QStringLiteral(" × ") + QString::number(mode.height);
}

QString DisplaysSettingsTab::modeText(const ScalingDisplay& display) const
{
    const QString now = sizeText(display.current);
    if (const auto option = selectedOption()) {
        const auto proposed = option->modes.constFind(display.id);
        if (proposed != option->modes.cend() && sizeText(*proposed) != now)
            return lunessa::tr("Now %1 → %2").arg(now, sizeText(*proposed));
    }
    return lunessa::tr("Now %1").arg(now);
}

double DisplaysSettingsTab::diagonalInches(const ScalingDisplay& display) const
{
    return std::round(display.diagonalInches() * 10) / 10;
}

void DisplaysSettingsTab::setDiagonal(double inches, const ScalingDisplay& display)
{
    // Also refuses NaN.
    if (!(inches >= 5 && inches <= 120))
        return;
    double reported = 0;
    for (const ScalingDisplay& own : DisplayConfigurator::scalingDisplays(m_services, {})) {
        if (own.key == display.key) {
            reported = own.diagonalInches();
            break;
        }
    }
    const QString key = display.key;
    if (std::abs(reported - inches) < 0.05)
        m_settings.modifyDisplayDiagonals([&key](AppSettings::DisplayDiagonals& d) { d.remove(key); });
    else
        m_settings.modifyDisplayDiagonals([&key, inches](AppSettings::DisplayDiagonals& d) { d.insert(key, inches); });
    reloadDisplays();
}

// ---- Window size: changing modes ----

bool DisplaysSettingsTab::setModesOfActiveDisplays(const QMap<quint32, ScreenMode>& modes, bool permanently)
{
    // A display unplugged while the change waited would make the whole
    // transaction fail, so only the displays still there are set.
    const QList<DisplayID> active = DisplayConfigurator::activeDisplayIDs(m_services);
    DisplayConfigurator::Modes present;
    for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
        if (active.contains(it.key()))
            present.insert(it.key(), it.value());
    }
    if (present.isEmpty())
        return true;
    return DisplayConfigurator::setDisplayModes(m_services, present, permanently);
}

void DisplaysSettingsTab::matchWindowSizes(const DisplayScaling::Option& option)
{
    const QMap<quint32, ScreenMode> previous = currentModes();
    if (!DisplayConfigurator::setDisplayModes(m_services, option.modes, false)) {
        m_message = lunessa::tr("The display system did not accept these resolutions. Nothing was changed.");
        DisplayConfigurator::setDisplayModes(m_services, previous, false);
        updateSizeControls();
        return;
    }
    m_message.reset();
    m_pending = Pending{previous, option.modes, countdownSeconds};
    cancelCountdown();
    m_countdown = std::make_shared<TaskHandle>();
    updateSizeControls();
    updateArrangementButton();
    runCountdown(QPointer<DisplaysSettingsTab>(this), m_clock, m_countdown);
}

QCoro::Task<void> DisplaysSettingsTab::runCountdown(QPointer<DisplaysSettingsTab> tab, Clock& clock,
                                                    std::shared_ptr<TaskHandle> handle)
{
    while (tab && tab->m_pending && tab->m_pending->secondsLeft > 0) {
        co_await clock.sleep(1000ms);
        if (handle->isCancelled() || !tab)
            co_return;
        if (tab->m_pending) {
            tab->m_pending->secondsLeft -= 1;
            tab->updateSizeControls();
        }
    }
    // The last step and the revert follow each other directly: the text
    // never shows 0.
    if (tab && !handle->isCancelled())
        tab->revertModes();
}

void DisplaysSettingsTab::cancelCountdown()
{
    if (m_countdown)
        m_countdown->cancel();
}

void DisplaysSettingsTab::revertModes()
{
    if (!m_pending)
        return;
    cancelCountdown();
    const Pending pending = *m_pending;
    m_pending.reset();
    if (!setModesOfActiveDisplays(pending.previous, false)) {
        qCWarning(lcDisplays) << "Going back to the earlier display modes failed";
        m_message = lunessa::tr("The display system did not go back to the earlier resolutions.");
    }
    reloadDisplays();
    updateArrangementButton();
}

void DisplaysSettingsTab::keepModes()
{
    if (!m_pending)
        return;
    cancelCountdown();
    const Pending pending = *m_pending;
    m_pending.reset();
    if (!setModesOfActiveDisplays(pending.applied, true)) {
        qCWarning(lcDisplays) << "Keeping the display modes failed";
        m_message = lunessa::tr("The display system did not keep these resolutions for later sessions.");
    }
    reloadDisplays();
    updateArrangementButton();
    startDelayedReapply();
}

void DisplaysSettingsTab::startDelayedReapply()
{
    runDelayedReapply(m_manager, m_clock);
}

QCoro::Task<void> DisplaysSettingsTab::runDelayedReapply(WallpaperManager& manager, Clock& clock)
{
    // Nothing cancels this: the displays have settled by then, and the
    // wallpaper is made again for their new sizes even if the tab is gone.
    co_await clock.sleep(1000ms);
    co_await manager.refreshAndReapply();
}

QString DisplaysSettingsTab::windowSizeFooter() const
{
    if (m_message)
        return *m_message;
    return lunessa::tr("Lunessa picks a resolution for each display so a window keeps its size when you move it to "
                       "another display. Only sharp resolutions are offered. If a display reports the wrong size, "
                       "enter its diagonal.");
}

// ---- Window size: widgets ----

void DisplaysSettingsTab::buildWindowSizeSection()
{
    m_windowSection->removeRows();
    m_displayRows.clear();
    m_diagonalFields.clear();
    m_sliderRow = nullptr;
    m_slider = nullptr;
    m_spreadRow = nullptr;
    m_spreadLabel = nullptr;
    m_actionRow = nullptr;
    m_matchButton = nullptr;
    m_countdownRow = nullptr;
    m_countdownLabel = nullptr;
    m_revertButton = nullptr;
    m_keepButton = nullptr;

    if (m_displays.size() <= 1) {
        QLabel* text = FormStyle::makeLabel(
            lunessa::tr("Connect a second display to match window sizes across displays."), true);
        text->setWordWrap(true);
        m_windowSection->addRow(new FormRow(text));
        updateSizeControls();
        return;
    }

    for (const ScalingDisplay& display : m_displays) {
        auto* content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* field = new NumberField(1, 56, lunessa::tr("Diagonal"), content);
        field->setValue(diagonalInches(display));
        connect(field, &NumberField::committed, this, [this, display](double inches) { setDiagonal(inches, display); });
        layout->addWidget(field, 0, Qt::AlignVCenter);
        layout->addWidget(FormStyle::makeLabel(lunessa::tr("inch"), true, content), 0, Qt::AlignVCenter);
        auto* row = new FormRow(QStringList{display.name, modeText(display)}, content);
        m_windowSection->addRow(row);
        m_displayRows.append(row);
        m_diagonalFields.append(field);
    }

    if (m_options.size() >= 2) {
        auto* content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(FormStyle::makeLabel(lunessa::tr("Larger"), true, content));
        m_slider = new StepSlider(lunessa::tr("Size"), content);
        m_slider->setRange(0, int(m_options.size() - 1));
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setIndex(value); });
        layout->addWidget(m_slider, 1);
        layout->addWidget(FormStyle::makeLabel(lunessa::tr("More space"), true, content));
        content->setMinimumWidth(260);
        m_sliderRow = new FormRow(lunessa::tr("Size"), content);
        m_windowSection->addRow(m_sliderRow);
    }

    if (!m_options.isEmpty()) {
        m_spreadLabel = FormStyle::makeLabel(QString(), true);
        m_spreadLabel->setWordWrap(true);
        m_spreadRow = new FormRow(m_spreadLabel);
        m_windowSection->addRow(m_spreadRow);

        auto* actions = new QWidget;
        auto* layout = new QHBoxLayout(actions);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_countdownRow = new QWidget(actions);
        auto* countdown = new QHBoxLayout(m_countdownRow);
        countdown->setContentsMargins(0, 0, 0, 0);
        countdown->setSpacing(8);
        m_countdownLabel = FormStyle::makeLabel(QString(), false, m_countdownRow);
        countdown->addWidget(m_countdownLabel);
        countdown->addStretch(1);
        m_revertButton = new CoolDarkButton(lunessa::tr("Revert"), compactButton(), m_countdownRow);
        connect(m_revertButton, &QPushButton::clicked, this, &DisplaysSettingsTab::revertModes);
        countdown->addWidget(m_revertButton);
        m_keepButton = new CoolDarkButton(lunessa::tr("Keep"), compactButton(true), m_countdownRow);
        connect(m_keepButton, &QPushButton::clicked, this, &DisplaysSettingsTab::keepModes);
        countdown->addWidget(m_keepButton);
        layout->addWidget(m_countdownRow, 1);
        m_matchButton = new CoolDarkButton(lunessa::tr("Match Window Sizes"), compactButton(), actions);
        connect(m_matchButton, &QPushButton::clicked, this, [this] {
            if (const auto option = selectedOption())
                matchWindowSizes(*option);
        });
        layout->addWidget(m_matchButton, 0, Qt::AlignRight);
        m_actionRow = new FormRow(actions);
        m_windowSection->addRow(m_actionRow);
    }
    updateSizeControls();
}

void DisplaysSettingsTab::updateSizeControls()
{
    m_windowSection->setFooter(windowSizeFooter());
    for (qsizetype i = 0; i < m_displayRows.size() && i < m_displays.size(); ++i)
        m_displayRows.at(i)->setLabelLine(1, modeText(m_displays.at(i)));
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(int(std::round(m_index)));
        m_slider->setEnabled(!m_pending);
    }
    const auto option = selectedOption();
    if (m_spreadLabel && option)
        m_spreadLabel->setText(DisplayScaling::spreadText(option->spread));
    if (m_actionRow) {
        m_countdownRow->setVisible(m_pending.has_value());
        m_matchButton->setVisible(!m_pending);
        if (m_pending)
            m_countdownLabel->setText(lunessa::tr("Keep these sizes? Lunessa goes back in %1 s.")
                                          .arg(m_pending->secondsLeft));
        m_matchButton->setEnabled(option && currentModes() != option->modes);
    }
}

// ---- Arrangement ----

void DisplaysSettingsTab::buildArrangementSection()
{
    m_arrangementSection = new FormSection(
        QString(), lunessa::tr("Shows a test pattern on every display. Line it up across the gaps with the arrow keys "
                               "and Lunessa saves the arrangement, with no trip to the system's display settings."));
    m_checkArrangement = new CoolDarkButton(lunessa::tr("Check Arrangement…"), compactButton());
    connect(m_checkArrangement, &QPushButton::clicked, this, &DisplaysSettingsTab::checkArrangement);
    m_arrangementSection->addRow(new FormRow(lunessa::tr("Arrangement"), m_checkArrangement));
    m_form->addSection(m_arrangementSection);
    updateArrangementButton();
}

void DisplaysSettingsTab::updateArrangementButton()
{
    const bool running = m_arrangement.isRunning && m_arrangement.isRunning();
    m_checkArrangement->setEnabled(bool(m_arrangement.start) && !running && !m_pending);
}

void DisplaysSettingsTab::arrangementRunningChanged()
{
    updateArrangementButton();
}

void DisplaysSettingsTab::checkArrangement()
{
    if (!m_arrangement.start || m_pending || (m_arrangement.isRunning && m_arrangement.isRunning()))
        return;
    m_arrangement.start();
    updateArrangementButton();
}

void DisplaysSettingsTab::arrangementFinished(bool kept)
{
    if (kept)
        startDelayedReapply();
    reloadDisplays();
    updateArrangementButton();
}

// ---- Ports ----

QString DisplaysSettingsTab::placementText(const PortArrangements::Placement& placement)
{
    QString side;
    switch (placement.side) {
    case PortArrangements::Side::Left: side = lunessa::tr("left"); break;
    case PortArrangements::Side::Right: side = lunessa::tr("right"); break;
    case PortArrangements::Side::Above: side = lunessa::tr("above"); break;
    case PortArrangements::Side::Below: side = lunessa::tr("below"); break;
    }
    const QString port = placement.port.type + QLatin1Char(' ') + QString::number(placement.port.number);
    return lunessa::tr("%1 on %2, %3").arg(placement.name, port, side);
}

void DisplaysSettingsTab::buildPortsSection()
{
    m_portsSection = new FormSection(
        lunessa::tr("Ports"),
        lunessa::tr("Lunessa remembers where you put a display for each port of your computer and puts it there again "
                    "when you plug it into that port. Arrange it once per port, in the system's display settings or "
                    "with Check Arrangement."));
    const QString title = lunessa::tr("Arrange displays by port");
    m_portToggle = new SwitchToggle(title);
    m_portToggle->showState(m_settings.arrangesDisplaysByPort());
    connect(m_portToggle, &SwitchToggle::toggled, this, [this](bool on) { m_settings.setArrangesDisplaysByPort(on); });
    connect(&m_settings, &AppSettings::arrangesDisplaysByPortChanged, this,
            [this] { m_portToggle->showState(m_settings.arrangesDisplaysByPort()); });
    m_portsSection->addRow(new FormRow(title, m_portToggle));
    connect(&m_settings, &AppSettings::portArrangementsChanged, this, &DisplaysSettingsTab::rebuildPortRows);
    m_form->addSection(m_portsSection);
    rebuildPortRows();
}

void DisplaysSettingsTab::rebuildPortRows()
{
    m_portsSection->removeRows(1);
    m_portRows.clear();
    for (const PortArrangements::Entry& entry : m_settings.portArrangements().entries) {
        QStringList lines;
        for (const PortArrangements::Placement& placement : entry.placements)
            lines.append(placementText(placement));
        auto* forget = new CoolDarkButton(lunessa::tr("Forget"), compactButton());
        const QString key = entry.key;
        connect(forget, &QPushButton::clicked, this, [this, key] { forgetPortArrangement(key); });
        auto* row = new FormRow(lines, forget);
        m_portsSection->addRow(row);
        m_portRows.append(row);
    }
}

void DisplaysSettingsTab::forgetPortArrangement(const QString& key)
{
    m_settings.modifyPortArrangements([&key](PortArrangements& arrangements) {
        arrangements.entries.removeIf([&key](const PortArrangements::Entry& e) { return e.key == key; });
    });
    m_settings.savePortArrangements();
}

} // namespace lunessa
