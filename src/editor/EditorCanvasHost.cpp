/*
 * Lays out the canvas, the floating zoom bar and the bar's shadow, and runs the file dialog that
 * feeds images to the model. The three children are created once and placed in resizeEvent(),
 * where their stacking is settled too. A browse request from the canvas leads to chooseImages(),
 * which is static so that it can be used with just a model and a parent.
 */
#include "editor/EditorCanvasHost.h"

#include "editor/EditorCanvasView.h"
#include "editor/EditorModel.h"
#include "editor/ZoomBar.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/FilePanels.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace lunessa {

namespace {

constexpr qreal kBarRadius = 10;
constexpr qreal kBarShadowRadius = 24;
constexpr QPointF kBarShadowOffset{0, 8};
// Room around the bar for its shadow.
constexpr int kShadowMargin = 40;

// The bar's shadow, under the bar and transparent to the mouse, so drags near
// the bar still reach the canvas.
class ZoomBarShadow : public QWidget {
public:
    explicit ZoomBarShadow(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Undoes the margin resizeEvent() adds around the bar, so the shape matches the bar's own
        // rectangle; both must use the same constant.
        const QRectF bar = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        ShadowPainter::paint(p, continuousRoundedRect(bar, kBarRadius), CoolDarkPalette::black40, kBarShadowRadius,
                             kBarShadowOffset);
    }
};

} // namespace

EditorCanvasHost::EditorCanvasHost(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_canvas = new EditorCanvasView(model, this);
    m_zoomBarShadow = new ZoomBarShadow(this);
    m_zoomBar = new ZoomBar(model, this);
    connect(m_canvas, &EditorCanvasView::browseRequested, this, [this] { chooseImages(m_model, this); });
}

void EditorCanvasHost::chooseImages(EditorModel& model, QWidget* parent)
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    // Offered whether or not Qt lists them; the duplicates that may result are removed next.
    patterns << QStringLiteral("*.heic") << QStringLiteral("*.heif");
    patterns.removeDuplicates();

    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(lunessa::tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog.setFileMode(model.wallpaperType() == WallpaperType::dynamic ? QFileDialog::ExistingFiles
                                                                        : QFileDialog::ExistingFile);
    FilePanels::prepare(dialog);
    // exec() blocks here in its own event loop; a cancelled dialog leaves the model untouched.
    if (dialog.exec() != QDialog::Accepted)
        return;
    model.addImages(dialog.selectedUrls(), false);
}

void EditorCanvasHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), CoolDarkPalette::canvasBackground);
}

void EditorCanvasHost::resizeEvent(QResizeEvent*)
{
    m_canvas->setGeometry(rect().adjusted(kCanvasInset, kCanvasInset, -kCanvasInset, -kCanvasInset));
    const QSize bar = m_zoomBar->sizeHint();
    // In a 1000 x 700 host a 300 x 40 bar sits at (350, 640), and its shadow widget covers 380 x
    // 120 from (310, 600).
    const QRect barRect((width() - bar.width()) / 2, height() - kZoomBarBottom - bar.height(), bar.width(),
                        bar.height());
    m_zoomBar->setGeometry(barRect);
    m_zoomBarShadow->setGeometry(barRect.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
    // Shadow first, then bar: the other order would paint the shadow over the bar.
    m_zoomBarShadow->raise();
    m_zoomBar->raise();
}

} // namespace lunessa
