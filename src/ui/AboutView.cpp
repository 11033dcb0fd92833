/*
 * Builds a fixed-size, scrolling page of text once, in the constructor, and offers a menu action
 * that calls back to open it. Small helpers make the labels, links and titled sections without a
 * parent; the layouts they are added to hand them to the content widget, which setWidget() gives
 * to the scroll area. The licence text comes from an embedded resource that has to be registered
 * before it is read.
 */
#include "ui/AboutView.h"

#include "model/AboutContent.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

// Stays outside the namespace because Q_INIT_RESOURCE declares an external function, which would
// not be found from inside one.
static void initAboutResources()
{
    // The resources live in a static library; make sure they are registered.
    Q_INIT_RESOURCE(about);
}

namespace lunessa {

namespace {

namespace P = CoolDarkPalette;

// The common base for text on the page: wrapped, not selectable and never parsed as markup.
// Callers that need a link or selectable text change the format or the interaction flags
// afterwards; the highlight colours set here then apply to the selection.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    pal.setColor(QPalette::Highlight, P::accent);
    pal.setColor(QPalette::HighlightedText, P::textPrimary);
    label->setPalette(pal);
    return label;
}

// A link in the accent colour that opens its address with the desktop's handler;
// plain text when the build set no real address for it.
QLabel* makeLink(const QString& title, const QUrl& url)
{
    if (!AboutContent::isLinkable(url))
        return makeLabel(title, Typography::font(TextStyle::callout), P::textSecondary);
    // The three-argument arg() fills all places in one pass, so a percent escape such as %20 in
    // the address is not mistaken for a place marker. Escaping keeps quotes and ampersands from
    // breaking the markup.
    const QString html = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none;\">%3</a>")
                             .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), P::accent.name(), title.toHtmlEscaped());
    // Starts empty because makeLabel() sets plain text; the format has to be rich text for the
    // markup to show as a link.
    auto* label = makeLabel(QString(), Typography::font(TextStyle::callout), P::accent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setToolTip(url.toString());
    QPalette pal = label->palette();
    pal.setColor(QPalette::Link, P::accent);
    pal.setColor(QPalette::LinkVisited, P::accent);
    label->setPalette(pal);
    return label;
}

// A titled section: headline semibold title, then its items 8 apart in
// callout, secondary text colour.
QWidget* makeSection(const QString& title, const QList<QWidget*>& items)
{
    auto* section = new QWidget;
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    outer->addWidget(makeLabel(title, Typography::font(TextStyle::headline, QFont::DemiBold), P::textPrimary));
    auto* content = new QVBoxLayout;
    content->setSpacing(8);
    // The items get their parent when the inner layout joins the outer one, which already belongs
    // to the section.
    for (QWidget* item : items)
        content->addWidget(item);
    outer->addLayout(content);
    return section;
}

QLabel* body(const QString& text)
{
    return makeLabel(text, Typography::font(TextStyle::callout), P::textSecondary);
}

// The application's icon, or a plain tile with a display glyph when it has none.
QPixmap appIcon(qreal dpr)
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(QSize(64, 64), dpr);
    // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it
    // holds 128 x 128 pixels while the drawing below still uses 64 x 64. The glyph is centred, as
    // 14 + 36 + 14 = 64.
    QPixmap pm(QSize(64, 64) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRoundedRect(QRectF(0, 0, 64, 64), 14), P::accent);
    symbolImage(SystemSymbol::display2).paint(p, QRectF(14, 14, 36, 36), P::textPrimary);
    return pm;
}

} // namespace

QString AboutView::licenseText()
{
    // Has to come before the file is opened, since the ":/about" path resolves only once the
    // resource is registered.
    initAboutResources();
    QFile file(QStringLiteral(":/about/LICENSE.txt"));
    // A resource that can't be opened gives an empty string, and the License section then shows
    // its title over an empty label.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimming also drops a final line break, which the reflow in the constructor would otherwise
    // turn into a trailing space.
    return QString::fromUtf8(file.readAll()).trimmed();
}

AboutView::AboutView(QWidget* parent)
    : QScrollArea(parent)
{
    setFixedSize(fixedWidth, fixedHeight);
    setFrameShape(QFrame::NoFrame);
    // Lets the scroll area set the content's width to that of the viewport, which is what makes
    // the word-wrapped labels break their lines instead of running off the side, where there is no
    // scroll bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the wrapping width the same whether or not the text
    // overflows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, P::fieldBackground);
    pal.setColor(QPalette::Base, P::fieldBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);

    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(pal);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    // Header: icon, then name, version and tagline.
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* icon = new QLabel;
    icon->setFixedSize(64, 64);
    icon->setPixmap(appIcon(devicePixelRatioF()));
    // QIcon may return a pixmap smaller than the size asked for; scaling makes it fill the 64 x 64
    // label.
    icon->setScaledContents(true);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(makeLabel(QStringLiteral("Lunessa"), Typography::font(TextStyle::title2, QFont::Bold), P::textPrimary));
    m_version = makeLabel(AboutContent::versionText(AboutContent::applicationInfo()), Typography::font(TextStyle::callout),
                          P::textSecondary);
    // Replaces the non-interactive default of makeLabel() so that the version can be selected and
    // copied.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    titles->addWidget(m_version);
    titles->addWidget(body(lunessa::tr("Spread one high-resolution wallpaper across all your displays.")));
    header->addLayout(titles, 1);
    column->addLayout(header);

    QList<QWidget*> credits{
        body(lunessa::tr("Lunessa grew out of Tilemere: its design and nearly all of its code come from Tilemere and its "
                         "author, and the credit for that work is theirs.")),
        body(lunessa::tr("Lunessa is a modified version, published by its maker under an open-source licence and free to "
                         "use. It is not affiliated with or endorsed by the author of Tilemere."))};
    // Without a linkable address the line is left out altogether. The acknowledgements below
    // differ: makeLink() keeps their names as plain text.
    if (AboutContent::isLinkable(AboutContent::authorURL()))
        credits.append(makeLink(lunessa::tr("The author of Tilemere on the web"), AboutContent::authorURL()));
    if (AboutContent::isLinkable(AboutContent::repositoryURL()))
        credits.append(makeLink(lunessa::tr("Tilemere's source repository"), AboutContent::repositoryURL()));
    column->addWidget(makeSection(lunessa::tr("Credits"), credits));

    QList<QWidget*> entries;
    for (const AboutContent::Acknowledgement& ack : AboutContent::acknowledgements()) {
        // Wrapping name and note in one widget keeps them 2 apart, while makeSection() puts 8
        // between entries.
        auto* entry = new QWidget;
        auto* stack = new QVBoxLayout(entry);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(makeLink(ack.name, ack.url));
        stack->addWidget(makeLabel(ack.note, Typography::font(TextStyle::callout), P::textTertiary));
        entries.append(entry);
    }
    column->addWidget(makeSection(lunessa::tr("Acknowledgements"), entries));

    // Paragraphs reflow to the window's width; the words are the licence's own.
    QString license = licenseText();
    // Only a line break with no other beside it becomes a space, so blank lines still separate
    // paragraphs: "a\nb\n\nc" turns into "a b\n\nc".
    license.replace(QRegularExpression(QStringLiteral("(?<!\\n)\\n(?!\\n)")), QStringLiteral(" "));
    m_license = makeLabel(license, Typography::monospacedFont(TextStyle::caption), P::textTertiary);
    m_license->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(makeSection(lunessa::tr("License"), {m_license}));
    column->addStretch(1);

    setWidget(content);
}

// The action belongs to the given parent. An empty callback is accepted, and triggering the action
// then does nothing.
QAction* makeAboutMenuItem(QObject* parent, std::function<void()> openWindow)
{
    auto* action = new QAction(lunessa::tr("About Lunessa"), parent);
    // On macOS this role moves the item into the application menu.
    action->setMenuRole(QAction::AboutRole);
    // With the action as context, the connection and the stored callback last as long as the
    // action does.
    QObject::connect(action, &QAction::triggered, action, [open = std::move(openWindow)] {
        if (open)
            open();
    });
    return action;
}

} // namespace lunessa
