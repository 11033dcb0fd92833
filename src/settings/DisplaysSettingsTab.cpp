/*
 * Fills a settings page with three sections and keeps their controls in step with a
 * DisplaysSettingsModel, which holds the state and carries out the changes. User input is handed
 * to the model or to the application settings, and their signals lead back to the widgets. A
 * reload of the displays rebuilds the rows of the window size section, while a change of state
 * refreshes the existing controls in place. Because those rows come and go, their member pointers
 * are cleared before each rebuild, and the refresh has to cope with null ones.
 */
#include "settings/DisplaysSettingsTab.h"

#include "model/AppSettings.h"
#include "platform/system/Translations.h"
#include "settings/DisplaysSettingsModel.h"
#include "settings/FormRow.h"
#include "settings/FormSection.h"
#include "settings/FormStyle.h"
#include "settings/NumberField.h"
#include "settings/SettingsForm.h"
#include "settings/StepSlider.h"
#include "settings/SwitchToggle.h"
#include "ui/CoolDarkButton.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace lunessa {

namespace {

CoolDarkButtonStyle compactButton(bool primary = false)
{
    return CoolDarkButtonStyle{primary, false, CoolDarkButtonStyle::Size::compact};
}

} // namespace

DisplaysSettingsTab::DisplaysSettingsTab(WallpaperManager& manager,
                                         const std::function<ArrangementTestHooks(DisplaysSettingsTab&)>& makeArrangementTest,
                                         QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<DisplaysSettingsModel>(manager))
{
    // The factory gets a tab that is only half built: manager() and model() work already, but the
    // form and the sections are still null. The hooks are set before the sections are built, so
    // the first updateArrangementButton() asks a model that has them.
    if (makeArrangementTest)
        m_model->setArrangementTest(makeArrangementTest(*this));

    setFixedHeight(fixedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new SettingsForm(this);
    layout->addWidget(m_form);

    // The section is created once and joins the form empty. Each rebuild exchanges its rows only,
    // so it keeps its place above the other two sections.
    m_windowSection = new FormSection(lunessa::tr("Window size"));
    m_windowSection->setObjectName(QStringLiteral("windowSizeSection"));
    m_form->addSection(m_windowSection);
    buildWindowSizeSection();
    buildArrangementSection();
    buildPortsSection();

    // Connected after the first build, since updateArrangementButton() uses its button without a
    // null check and must not run before the button exists.
    connect(m_model.get(), &DisplaysSettingsModel::displaysReloaded, this, &DisplaysSettingsTab::buildWindowSizeSection);
    connect(m_model.get(), &DisplaysSettingsModel::stateChanged, this, &DisplaysSettingsTab::updateSizeControls);
    connect(m_model.get(), &DisplaysSettingsModel::arrangementChanged, this,
            &DisplaysSettingsTab::updateArrangementButton);
}

// m_model is destroyed after this body has run, and members declared after it, such as
// m_displayRows, are gone by then. A signal from the model's destructor would reach
// updateSizeControls() with a dead list, hence the disconnect first.
DisplaysSettingsTab::~DisplaysSettingsTab()
{
    // The model goes back from a waiting change as it goes; the rows being
    // taken down need not follow.
    disconnect(m_model.get(), nullptr, this, nullptr);
}

WallpaperManager& DisplaysSettingsTab::manager() const
{
    return m_model->manager();
}

void DisplaysSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is minimised or
    // restored. They are left out here and in hideEvent(), so minimising does not count as leaving
    // the tab.
    if (!event->spontaneous())
        m_model->appeared();
}

void DisplaysSettingsTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_model->disappeared();
}

// ---- Window size ----

void DisplaysSettingsTab::buildWindowSizeSection()
{
    // The old rows are deleted later from the event loop, so a rebuild may start inside a signal
    // of one of their own fields.
    m_windowSection->removeRows();
    // From here to the end of the resets, forget the widgets of the old rows. They still exist for
    // a moment, and updateSizeControls() takes a null pointer to mean that a control is not there.
    m_displayRows.clear();
    m_slider = nullptr;
    m_spreadLabel = nullptr;
    m_actionRow = nullptr;
    m_matchButton = nullptr;
    m_countdownRow = nullptr;
    m_countdownLabel = nullptr;

    const QList<ScalingDisplay>& displays = m_model->displays();
    const QList<DisplayScaling::Option>& options = m_model->options();
    // With one display or none there is nothing to match, so a text takes the place of the
    // controls. The pointers stay null, and the refresh then sets little more than the footer.
    if (displays.size() <= 1) {
        QLabel* text = FormStyle::makeLabel(m_model->noMatchText(), true);
        text->setWordWrap(true);
        m_windowSection->addRow(new FormRow(text));
        updateSizeControls();
        return;
    }

    for (const ScalingDisplay& display : displays) {
        auto* content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* field = new NumberField(1, 56, lunessa::tr("Diagonal"), content);
        field->setObjectName(QStringLiteral("diagonalField"));
        field->setValue(DisplaysSettingsModel::diagonalInches(display));
        // The handler keeps its own copy of the display, because the loop's reference points into
        // the model's list, which a reload may replace while the row still waits for its deletion.
        connect(field, &NumberField::committed, this,
                [this, display](double inches) { m_model->setDiagonal(inches, display); });
        layout->addWidget(field, 0, Qt::AlignVCenter);
        layout->addWidget(FormStyle::makeLabel(lunessa::tr("inch"), true, content), 0, Qt::AlignVCenter);
        auto* row = new FormRow(QStringList{display.name, m_model->modeText(display)}, content);
        row->setObjectName(QStringLiteral("displayRow"));
        m_windowSection->addRow(row);
        m_displayRows.append(row);
    }

    // A slider needs at least two stops. With a single option the spread text and the button below
    // appear without it.
    if (options.size() >= 2) {
        auto* content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(FormStyle::makeLabel(lunessa::tr("Larger"), true, content));
        m_slider = new StepSlider(lunessa::tr("Size"), content);
        m_slider->setObjectName(QStringLiteral("sizeSlider"));
        // Slider values are indices into the options: five options give the range 0 to 4.
        m_slider->setRange(0, int(options.size() - 1));
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) { m_model->setIndex(value); });
        layout->addWidget(m_slider, 1);
        layout->addWidget(FormStyle::makeLabel(lunessa::tr("More space"), true, content));
        content->setMinimumWidth(260);
        m_windowSection->addRow(new FormRow(lunessa::tr("Size"), content));
    }

    if (!options.isEmpty()) {
        m_spreadLabel = FormStyle::makeLabel(QString(), true);
        m_spreadLabel->setObjectName(QStringLiteral("spreadLabel"));
        m_spreadLabel->setWordWrap(true);
        m_windowSection->addRow(new FormRow(m_spreadLabel));

        auto* actions = new QWidget;
        auto* layout = new QHBoxLayout(actions);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // The countdown and the match button share one row, and updateSizeControls() shows one of
        // them at a time, depending on whether a change is pending.
        m_countdownRow = new QWidget(actions);
        auto* countdown = new QHBoxLayout(m_countdownRow);
        countdown->setContentsMargins(0, 0, 0, 0);
        countdown->setSpacing(8);
        m_countdownLabel = FormStyle::makeLabel(QString(), false, m_countdownRow);
        m_countdownLabel->setObjectName(QStringLiteral("countdownLabel"));
        countdown->addWidget(m_countdownLabel);
        countdown->addStretch(1);
        auto* revert = new CoolDarkButton(lunessa::tr("Revert"), compactButton(), m_countdownRow);
        revert->setObjectName(QStringLiteral("revertButton"));
        connect(revert, &QPushButton::clicked, m_model.get(), &DisplaysSettingsModel::revertModes);
        countdown->addWidget(revert);
        auto* keep = new CoolDarkButton(lunessa::tr("Keep"), compactButton(true), m_countdownRow);
        keep->setObjectName(QStringLiteral("keepButton"));
        connect(keep, &QPushButton::clicked, m_model.get(), &DisplaysSettingsModel::keepModes);
        countdown->addWidget(keep);
        layout->addWidget(m_countdownRow, 1);
        m_matchButton = new CoolDarkButton(lunessa::tr("Match Window Sizes"), compactButton(), actions);
        m_matchButton->setObjectName(QStringLiteral("matchButton"));
        // The option is looked up at the click and not captured at build time, as the slider may
        // have moved since.
        connect(m_matchButton, &QPushButton::clicked, this, [this] {
            if (const auto option = m_model->selectedOption())
                m_model->matchWindowSizes(*option);
        });
        layout->addWidget(m_matchButton, 0, Qt::AlignRight);
        m_actionRow = new FormRow(actions);
        m_windowSection->addRow(m_actionRow);
    }
    updateSizeControls();
}

// Refreshes the controls without recreating them, so the slider survives the state changes it
// causes itself. It runs at the end of each build and on stateChanged.
void DisplaysSettingsTab::updateSizeControls()
{
    const QList<ScalingDisplay>& displays = m_model->displays();
    const bool pending = m_model->pending().has_value();
    m_windowSection->setFooter(m_model->windowSizeFooter());
    // Both bounds are checked because the rows date from the last build while the displays are
    // read from the model now.
    for (qsizetype i = 0; i < m_displayRows.size() && i < displays.size(); ++i)
        m_displayRows.at(i)->setLabelLine(1, m_model->modeText(displays.at(i)));
    if (m_slider) {
        // Without the blocker, setValue() would send the rounded position back through setIndex().
        // A model index of 1.6 is shown at stop 2, and the model keeps its 1.6.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(int(std::round(m_model->index())));
        m_slider->setEnabled(!pending);
    }
    const auto option = m_model->selectedOption();
    if (m_spreadLabel && option)
        m_spreadLabel->setText(DisplayScaling::spreadText(option->spread));
    // The action row, the countdown widgets and the match button are created together, so this one
    // check covers them all.
    if (m_actionRow) {
        m_countdownRow->setVisible(pending);
        m_matchButton->setVisible(!pending);
        if (pending)
            m_countdownLabel->setText(m_model->countdownText());
        m_matchButton->setEnabled(m_model->canMatch());
    }
}

// ---- Arrangement ----

void DisplaysSettingsTab::buildArrangementSection()
{
    m_arrangementSection = new FormSection(
        QString(), lunessa::tr("Shows a test pattern on every display. Line it up across the gaps with the arrow keys "
                               "and Lunessa saves the arrangement, with no trip to the system's display settings."));
    m_arrangementSection->setObjectName(QStringLiteral("arrangementSection"));
    m_checkArrangement = new CoolDarkButton(lunessa::tr("Check Arrangement…"), compactButton());
    m_checkArrangement->setObjectName(QStringLiteral("checkArrangementButton"));
    connect(m_checkArrangement, &QPushButton::clicked, m_model.get(), &DisplaysSettingsModel::checkArrangement);
    m_arrangementSection->addRow(new FormRow(lunessa::tr("Arrangement"), m_checkArrangement));
    m_form->addSection(m_arrangementSection);
    // The signal reports later changes only, so the first enabled state is fetched here.
    updateArrangementButton();
}

void DisplaysSettingsTab::updateArrangementButton()
{
    m_checkArrangement->setEnabled(m_model->canCheckArrangement());
}

// ---- Ports ----

void DisplaysSettingsTab::buildPortsSection()
{
    // The handlers below capture this reference, so the settings must outlive the tab's
    // connections.
    AppSettings& settings = m_model->settings();
    m_portsSection = new FormSection(
        lunessa::tr("Ports"),
        lunessa::tr("Lunessa remembers where you put a display for each port of your computer and puts it there again "
                    "when you plug it into that port. Arrange it once per port, in the system's display settings or "
                    "with Check Arrangement."));
    m_portsSection->setObjectName(QStringLiteral("portsSection"));
    const QString title = lunessa::tr("Arrange displays by port");
    m_portToggle = new SwitchToggle(title);
    m_portToggle->setObjectName(QStringLiteral("arrangeByPortToggle"));
    m_portToggle->showState(settings.arrangesDisplaysByPort());
    connect(m_portToggle, &SwitchToggle::toggled, this, [&settings](bool on) { settings.setArrangesDisplaysByPort(on); });
    // Follows the stored value, so the switch is also right after a change made somewhere other
    // than here.
    connect(&settings, &AppSettings::arrangesDisplaysByPortChanged, this,
            [this, &settings] { m_portToggle->showState(settings.arrangesDisplaysByPort()); });
    m_portsSection->addRow(new FormRow(title, m_portToggle));
    connect(&settings, &AppSettings::portArrangementsChanged, this, &DisplaysSettingsTab::rebuildPortRows);
    m_form->addSection(m_portsSection);
    rebuildPortRows();
}

void DisplaysSettingsTab::rebuildPortRows()
{
    // Row 0 holds the switch and stays; the rows after it are rebuilt from the stored entries.
    m_portsSection->removeRows(1);
    for (const PortArrangements::Entry& entry : m_model->settings().portArrangements().entries) {
        // Each placement of the entry becomes one label line, so a layout of three displays gives
        // a row of three lines.
        QStringList lines;
        for (const PortArrangements::Placement& placement : entry.placements)
            lines.append(DisplaysSettingsModel::placementText(placement));
        auto* forget = new CoolDarkButton(lunessa::tr("Forget"), compactButton());
        // The key is copied because the handler outlives the loop's entry. Should forgetting emit
        // portArrangementsChanged at once, this row is removed during its own button's click,
        // which the deferred deletion in removeRows() allows.
        const QString key = entry.key;
        connect(forget, &QPushButton::clicked, this, [this, key] { m_model->forgetPortArrangement(key); });
        auto* row = new FormRow(lines, forget);
        row->setObjectName(QStringLiteral("portArrangementRow"));
        m_portsSection->addRow(row);
    }
}

} // namespace lunessa
