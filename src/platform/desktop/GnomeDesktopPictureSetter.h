#pragma once

#include "platform/desktop/DesktopPictureSetter.h"
#include "platform/desktop/PictureCanvas.h"
#include "platform/system/CommandRunner.h"

#include <QDateTime>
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
//
// A time-of-day wallpaper (requests with a schedule) becomes a timed
// background where the schema knows them (GNOME): one composed picture per
// schedule entry and the XML slideshow GNOME's own time-of-day wallpapers use,
// set as the picture (and the dark picture), so the desktop changes by itself.
class GnomeDesktopPictureSetter : public DesktopPictureSetter {
public:
    struct Schema {
        QString backend;          // backendName()
        QString id;               // GSettings schema id
        QString pictureKey;       // the picture's key
        QString darkPictureKey;   // the dark appearance's key; empty when there is none
        bool keysHoldUris = true; // false: the keys hold plain paths
        QString optionsKey = QStringLiteral("picture-options");
        bool timedBackgrounds = false;  // the picture key takes an XML slideshow
        bool operator==(const Schema&) const = default;
    };
    static Schema gnomeSchema();
    static Schema cinnamonSchema();
    static Schema mateSchema();

    GnomeDesktopPictureSetter(Schema schema, std::shared_ptr<CommandRunner> runner, QString composedPictureFolder,
                              std::function<QList<ScreenInfo>()> screens = {});

    QString backendName() const override { return m_schema.backend; }
    bool followsAppearance() const override { return !m_schema.darkPictureKey.isEmpty(); }
    bool followsSchedule() const override { return m_schema.timedBackgrounds; }

    // GVariant text of a string value, for `gsettings set`, and back.
    static QString gvariantString(const QString& value);
    static std::optional<QString> parseGVariantString(const QString& text);

    // Composed pictures are named with this prefix; older ones are removed after a successful set.
    static QString composedPicturePrefix() { return QStringLiteral("lunessa_span_"); }

    // The slideshow XML of a day schedule of (composed) pictures: its start is
    // the latest time of the first entry at or before `now`, each entry shows
    // statically until `transitionSeconds` before the next one's time and then
    // fades into it, and the durations add up to one day. Entries at the same
    // second keep the later one. Empty schedule: empty text.
    static QByteArray timedBackgroundXml(const QList<TimedPicture>& schedule, const QDateTime& now,
                                         int transitionSeconds = kTransitionSeconds);
    static constexpr int kTransitionSeconds = 5;

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override;

private:
    QList<DesktopPictureOutcome> applyTimedPictures(const QList<DesktopPictureRequest>& requests);
    // Sets the picture options to spanned, then the picture key and the dark
    // key to these paths; the failure's reason or an empty string.
    // `pictureKeySet` tells whether the picture key points at lightPath now.
    QString setKeys(const QString& lightPath, const QString& darkPath, bool* pictureKeySet);
    // Removes the composed pictures and slideshows other than `keep`.
    void removeComposedFilesExcept(const QStringList& keep);
    QList<ScreenInfo> layoutScreens(const QList<DesktopPictureRequest>& requests) const;
    static bool canCompose(QSize canvas);
    static QString composeRefusal(QSize canvas);
    static QString writePicture(const QImage& image, const QString& path);
    static QString writePicture(const PictureCanvas::Composition& picture, const QString& path);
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
