#pragma once

#include "model/TimeVariant.h"

#include <QImage>
#include <QLocale>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace lunessa {

class CoolDarkButton;
class CoolDarkTextField;
class CoolDarkTimeField;
class EditorModel;

// The card that edits one entry of a dynamic wallpaper's schedule: its image,
// its start time (with when it shows until) and its name, written into the
// working copy at once; "Remove" asks first. It covers its parent with a dark
// backdrop; a click there, Escape, Done and Return close it through done().
class ScheduleDetailModal : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 500;

    ScheduleDetailModal(EditorModel& model, int index, QWidget* parent);

    int index() const { return m_index; }

    // Minutes since midnight wrapped into 0...1439.
    static int wrappedMinutes(int minutes);
    static QStringList ordinals();
    static QStringList countWords();
    static QString positionLabel(int index, int count);
    static QString showsLabel(int start, int nextStart, bool isOnly, const QLocale& locale);

    // Writes the start (hour and minute in one change of the working copy).
    void setStartMinutes(int minutes);
    QString shownPosition() const;
    QString shownName() const;
    CoolDarkTextField* nameField() const { return m_nameField; }
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }

    // The removal, as confirmed in the dialog.
    void confirmRemove();
    // Asks before removing; tests replace the question.
    std::function<bool()> askToRemove;

Q_SIGNALS:
    void done();
    void removeConfirmed();
    void thumbnailLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeCard();
    void loadThumbnail();

    EditorModel& m_model;
    int m_index;
    QWidget* m_card = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_thumbBox = nullptr;
    QLabel* m_name = nullptr;
    CoolDarkTimeField* m_time = nullptr;
    QLabel* m_until = nullptr;
    CoolDarkTextField* m_nameField = nullptr;
    CoolDarkButton* m_done = nullptr;
    QImage m_thumbnail;
    std::optional<std::pair<QUrl, bool>> m_thumbnailKey;
    int m_thumbnailGeneration = 0;
};

} // namespace lunessa
