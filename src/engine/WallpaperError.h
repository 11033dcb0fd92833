#pragma once

#include <QString>

#include <exception>

namespace lunessa {

// Failure of drawing or encoding one slice. what() is the English text for the
// log; description() the same text in the current locale. The interface never
// shows it: the apply pipelines put their own sentence into lastError.
class WallpaperError : public std::exception {
public:
    enum class Case {
        imageConversionFailed,
        contextCreationFailed,
        renderingFailed,
        pngEncodingFailed,
    };

    explicit WallpaperError(Case which) : m_case(which) {}

    Case which() const noexcept { return m_case; }
    const char* what() const noexcept override { return englishText(m_case); }
    QString description() const;

    static const char* englishText(Case which) noexcept;

    bool operator==(const WallpaperError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace lunessa
