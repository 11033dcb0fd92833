#pragma once

#include "platform/CommandRunner.h"
#include "platform/DesktopPictureSetter.h"

#include <QImage>

#include <functional>
#include <memory>

namespace lunessa {

// GNOME and the desktops that share its background settings (Cinnamon, MATE,
// Budgie, Unity). They show one picture across all displays at most, so the
// slices are composed into one picture of the whole layout and set "spanned".
// A light/dark pair becomes two composed pictures (picture-uri and
// picture-uri-dark) where the schema has a dark key; the dark key is always
// written so the dark appearance shows the same wallpaper.
//
// Displays not in a call keep their part of the current composed picture when
// that picture is ours and has the layout's size; otherwise they turn black.
class GnomeDesktopPictureSetter : public DesktopPictureSetter {
public:
    struct Schema {
        QString backend;          // backendName()
        QString id;               // GSettings schema id
        QString pictureKey;       // the picture's key
        QString darkPictureKey;   // the dark appearance's key; empty when there is none
        bool keysHoldUris = true; // false: the keys hold plain paths
        QString optionsKey = QStringLiteral("picture-options");
        bool operator==(const Schema&) const = default;
    };
    static Schema gnomeSchema();
    static Schema cinnamonSchema();
    static Schema mateSchema();

    GnomeDesktopPictureSetter(Schema schema, std::shared_ptr<CommandRunner> runner, QString composedPictureFolder,
                              std::function<QList<ScreenInfo>()> screens = {});

    QString backendName() const override { return m_schema.backend; }

    // GVariant text of a string value, for `gsettings set`, and back.
    static QString gvariantString(const QString& value);
    static std::optional<QString> parseGVariantString(const QString& text);

    // Composed pictures are named with this prefix; older ones are removed after a successful set.
    static QString composedPicturePrefix() { return QStringLiteral("lunessa_span_"); }

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    // The composed picture of ours that the key names now; empty for any other.
    QString currentComposedPicturePath(const QString& key);
    QString valueFor(const QString& path) const;
    CommandRunner::Result gsettings(const QStringList& arguments);

    Schema m_schema;
    std::shared_ptr<CommandRunner> m_runner;
    QString m_folder;
    std::function<QList<ScreenInfo>()> m_screens;
};

} // namespace lunessa
