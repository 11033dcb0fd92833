/*
 * Builds a QLabel parented to the given widget and colours its text through the WindowText palette
 * role, so no style sheet is involved.
 */
#include "onboarding/CentredLabel.h"

#include <QLabel>

namespace lunessa {

QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace lunessa
