#pragma once

#include <QLabel>

namespace lunessa {

// The small upper-case title over a group of controls: subheadline semibold
// in the tertiary text colour, with 0.5 points of letter tracking.
class SectionHeader : public QLabel {
    Q_OBJECT
public:
    // title: already localized; it is shown in upper case whatever its case.
    explicit SectionHeader(const QString& title = {}, QWidget* parent = nullptr);
};

} // namespace lunessa
