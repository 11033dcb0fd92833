/*
 * Runs a two step wizard: a welcome page, then a page where images are dropped or picked. Both
 * pages sit in one content widget; setStep() changes the step, restarts the fade and lets
 * showStep() choose what is visible. Clicking the drop zone leads to openImagesPanel() and a drop
 * to handleDrop(), and both hand their files to finish(), which records completion and starts the
 * creation. The navigation, the settings and the clock are held by reference and must outlive the
 * view.
 */
#include "onboarding/WizardView.h"

#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "model/ImageFiles.h"
#include "onboarding/CentredLabel.h"
#include "onboarding/DropZone.h"
#include "onboarding/KeyboardHandler.h"
#include "onboarding/MonitorPairIllustration.h"
#include "platform/system/Clock.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/FilePanels.h"
#include "ui/Typography.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lunessa {

namespace {

// Returns nullopt when the dialog is cancelled, which the caller treats as no change.
std::optional<QList<QUrl>> chooseWithDialog(QWidget* parent)
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    // Offered even if no installed image plugin lists them; the duplicates this makes when one
    // does are removed next.
    patterns << QStringLiteral("*.heic") << QStringLiteral("*.heif");
    patterns.removeDuplicates();
    QFileDialog dialog(parent, lunessa::tr("Select one or more images"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(lunessa::tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    FilePanels::prepare(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedUrls();
}

QString rgb(const QColor& c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

WizardView::WizardView(AppNavigation& navigation, AppSettings& settings, QWidget* parent)
    : WizardView(navigation, settings, Options{}, parent)
{
}

// Each option left unset falls back to the real thing: the system clock, the file dialog above and
// the number of connected screens. The screen count is taken once, here.
WizardView::WizardView(AppNavigation& navigation, AppSettings& settings, const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_settings(settings)
    , m_clock(options.clock ? *options.clock : systemClock())
    , m_chooseImages(options.chooseImages ? options.chooseImages : ImageChooser(chooseWithDialog))
    , m_displayCount(options.displayCount.value_or(int(QGuiApplication::screens().size())))
{
    // Qt no longer clears the background first, so paintEvent() has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    // The top margin of 28 ends where the step indicator does: its bars are painted at y = 24 and
    // are 4 high.
    column->setContentsMargins(32, 24 + 4, 32, 24);
    column->setSpacing(0);
    column->addStretch(1);

    auto* content = new QWidget(this);
    auto* contentStack = new QVBoxLayout(content);
    contentStack->setContentsMargins(0, 0, 0, 0);
    // The effect belongs to the content widget alone, so the button bar and the step indicator do
    // not fade with the pages.
    m_fade = new QGraphicsOpacityEffect(content);
    m_fade->setOpacity(1.0);
    content->setGraphicsEffect(m_fade);

    // Step 1: welcome.
    m_welcome = new QWidget(content);
    auto* welcome = new QVBoxLayout(m_welcome);
    welcome->setContentsMargins(0, 0, 0, 0);
    welcome->setSpacing(16);
    auto* pair = new MonitorPairIllustration(QSizeF(80, 52), 3, m_welcome);
    welcome->addWidget(pair, 0, Qt::AlignHCenter);
    welcome->addWidget(centredLabel(lunessa::tr("Welcome to Lunessa"),
                                    Typography::font(TextStyle::largeTitle, QFont::Bold), CoolDarkPalette::textPrimary,
                                    m_welcome));
    auto* intro = centredLabel(lunessa::tr("One wallpaper across all your monitors.\nPick an image and position it."),
                               Typography::font(TextStyle::body), CoolDarkPalette::textSecondary, m_welcome);
    welcome->addWidget(intro);
    auto* count = new QLabel(displayCountLabel(), m_welcome);
    count->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    count->setObjectName(QStringLiteral("displayCount"));
    // Measured before the style sheet is set, since its padding would otherwise be counted twice.
    // The 10 is the 5px above and below: a text height of 20 gives 30 and a radius of 15, which
    // makes the ends round.
    const int pillHeight = count->sizeHint().height() + 10;
    count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 5px 14px; }")
                             .arg(rgb(CoolDarkPalette::accent), rgb(CoolDarkPalette::surface))
                             .arg(pillHeight / 2));
    welcome->addWidget(count, 0, Qt::AlignHCenter);
    contentStack->addWidget(m_welcome);

    // Step 2: images.
    m_images = new QWidget(content);
    auto* images = new QVBoxLayout(m_images);
    images->setContentsMargins(0, 0, 0, 0);
    images->setSpacing(12);
    images->addWidget(centredLabel(lunessa::tr("Choose your wallpaper images"),
                                   Typography::font(TextStyle::title, QFont::Bold), CoolDarkPalette::textPrimary,
                                   m_images));
    images->addWidget(centredLabel(lunessa::tr("Two or more make a dynamic wallpaper."),
                                   Typography::font(TextStyle::body), CoolDarkPalette::textSecondary, m_images));
    // The handler's result tells the drop zone whether the drop held anything usable.
    m_dropZone = new DropZone(m_clock, [this](const QList<QUrl>& urls) { return handleDrop(urls); }, m_images);
    connect(m_dropZone, &QAbstractButton::clicked, this, &WizardView::openImagesPanel);
    images->addWidget(m_dropZone, 0, Qt::AlignHCenter);
    contentStack->addWidget(m_images);

    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    auto* back = new QPushButton(lunessa::tr("← Back"), this);
    back->setFont(Typography::font(TextStyle::subheadline));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    // Without this a click on Back could take the focus away from the keyboard handler added
    // below.
    back->setFocusPolicy(Qt::NoFocus);
    back->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 0; }")
                            .arg(rgb(CoolDarkPalette::textTertiary)));
    m_back = back;
    connect(m_back, &QAbstractButton::clicked, this, [this] { setStep(m_step - 1); });
    CoolDarkButtonStyle primary;
    primary.isPrimary = true;
    m_continue = new CoolDarkButton(lunessa::tr("Continue"), primary, this);
    connect(m_continue, &QAbstractButton::clicked, this, [this] { setStep(2); });
    // The filled Continue is the step's default button: Return (or Enter)
    // presses it wherever the keyboard focus is in the wizard.
    KeyboardHandler::Actions keys;
    // On the images step Continue is hidden, so Return does nothing there.
    keys.onReturn = [this] {
        if (m_continue->isVisible())
            m_continue->click();
    };
    // Owned by this widget as its parent and left out of the layout, since it has nothing to show.
    new KeyboardHandler(std::move(keys), this);
    bar->addWidget(m_back);
    bar->addStretch(1);
    bar->addWidget(m_continue);
    column->addLayout(bar);

    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        // One reading of the clock serves both calls, so the tick that stops the timer has already
        // set the opacity to its end value of 1.
        const qint64 now = m_clock.monotonicMs();
        m_fade->setOpacity(m_fadeIn.value(now));
        if (!m_fadeIn.isRunning(now))
            m_frames.stop();
    });
    // Brings the visible widgets in line with the initial step, without a fade.
    showStep();
}

QString WizardView::displayCountLabel() const
{
    return displayCountText(m_displayCount);
}

QColor WizardView::indicatorColour(int bar) const
{
    // On step 1 only the first bar is accent; on step 2 both are.
    return m_step >= bar ? CoolDarkPalette::accent : CoolDarkPalette::border;
}

void WizardView::setStep(int step)
{
    // Going back from the first step stays there. Asking for the current step returns early, so it
    // does not replay the fade.
    step = std::max(1, step);
    if (step == m_step)
        return;
    m_step = step;
    // The new step fades in.
    m_fadeIn.jump(0);
    // Starts from 0 because of the jump before it; otherwise a step change during a fade would go
    // on from the half faded value.
    m_fadeIn.animate(1, m_clock.monotonicMs(), Motion::standardMs, Motion::standard());
    // Applied now rather than at the first tick, about 16 ms later, so the new page does not flash
    // at full opacity.
    m_fade->setOpacity(0);
    m_frames.start();
    showStep();
}

void WizardView::showStep()
{
    m_welcome->setVisible(m_step == 1);
    m_images->setVisible(m_step != 1);
    m_back->setVisible(m_step >= 2);
    m_continue->setVisible(m_step == 1);
    update();
}

// The common end of both ways to pick images. One file starts a standard wallpaper, two or more a
// dynamic one; an empty list leaves the wizard open and not marked as completed.
void WizardView::finish(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    m_settings.setHasCompletedWizard(true);
    m_navigation.beginCreation(urls.size() == 1 ? WallpaperType::standard : WallpaperType::dynamic, urls);
}

void WizardView::openImagesPanel()
{
    const std::optional<QList<QUrl>> chosen = m_chooseImages(this);
    if (chosen)
        finish(*chosen);
}

// Unlike the panel's choice, a drop is filtered first, and only what remains counts: three files
// of which one is kept start a standard wallpaper.
bool WizardView::handleDrop(const QList<QUrl>& urls)
{
    const QList<QUrl> images = imageFileURLs(urls);
    if (images.isEmpty())
        return false;
    finish(images);
    return true;
}

void WizardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), CoolDarkPalette::fieldBackground);
    // The step indicator: two bars, accent up to the current step.
    const qreal total = 24 * 2 + 6;
    // The pair is 54 wide: in a widget of 600 the bars start at 273 and 303, and the second ends
    // at 327.
    qreal x = (width() - total) / 2;
    for (int bar = 1; bar <= 2; ++bar) {
        p.fillPath(continuousRoundedRect(QRectF(x, 24, 24, 4), 2), indicatorColour(bar));
        x += 24 + 6;
    }
}

} // namespace lunessa
