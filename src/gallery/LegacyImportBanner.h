#pragma once

#include <QWidget>

class QBoxLayout;

namespace lunessa {

class BusyIndicator;
class CoolDarkButton;
class PaintedButton;

// The gallery's offer to import wallpapers saved by the earlier program or by
// earlier versions: a message and the buttons "Don't ask again", "Not now"
// and "Import" side by side when they fit at the message's ideal width, or
// the buttons under the message at its trailing edge when they do not. While
// an import runs, the buttons are disabled and a small progress indicator
// stands where "Import" was.
class LegacyImportBanner : public QWidget {
    Q_OBJECT

public:
    explicit LegacyImportBanner(QWidget* parent = nullptr);

    bool isImporting() const { return m_isImporting; }
    void setImporting(bool importing);
    // The wide layout is shown (else the stacked one).
    bool isWide() const { return m_isWide; }
    // The width the wide layout needs: the message at its ideal width of 280,
    // the spacings, the 12-point spacer and the buttons, inside the paddings.
    int wideLayoutWidth() const;

    PaintedButton* suppressButton() const { return m_suppress; }
    CoolDarkButton* dismissButton() const { return m_dismiss; }
    CoolDarkButton* importButton() const { return m_import; }
    BusyIndicator* progressIndicator() const { return m_progress; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void importClicked();
    void dismissClicked();
    void suppressClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseLayout(int width);

    QWidget* m_message = nullptr;
    QWidget* m_buttons = nullptr;
    PaintedButton* m_suppress = nullptr;
    CoolDarkButton* m_dismiss = nullptr;
    CoolDarkButton* m_import = nullptr;
    BusyIndicator* m_progress = nullptr;
    QBoxLayout* m_layout = nullptr;
    QWidget* m_spacer = nullptr;
    bool m_isImporting = false;
    bool m_isWide = true;
};

} // namespace lunessa
