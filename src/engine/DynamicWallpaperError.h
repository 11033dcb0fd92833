#pragma once

#include <QString>

#include <exception>
#include <string>

namespace lunessa {

// Failure of the dynamic-desktop HEIC writers. what() is the English text for
// the log; description() the same text in the current locale.
class DynamicWallpaperError : public std::exception {
public:
    enum class Case {
        noImages,
        countMismatch,
        destinationCreationFailed,
        metadataCreationFailed,
        finalizationFailed,
        fileWriteFailed,
    };

    explicit DynamicWallpaperError(Case which);

    Case which() const noexcept { return m_case; }
    const char* what() const noexcept override;
    QString description() const;

    static const char* englishText(Case which) noexcept;

private:
    Case m_case;
};

} // namespace lunessa
