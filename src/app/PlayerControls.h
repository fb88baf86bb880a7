// What the desktop's media controls may see and do in the player, and nothing more: the
// transport, the playlist's neighbours, the tempo and the loaded file. The MPRIS service talks to
// the player only through this; WindowPlayerControls is the main window's side. GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace brivano::app {

class PlayerControls : public QObject {
    Q_OBJECT
public:
    enum class Status { Stopped, Playing, Paused };
    struct Track {
        quint32 id = 0; // changes with every load
        QString path;
        QString title;  // from the file's tags; empty when it has none
        QString artist; // the same
        QString displayName;
        qint64 lengthUs = 0;
    };

    using QObject::QObject;

    virtual Status status() const = 0;
    virtual std::optional<Track> track() const = 0;
    virtual qint64 positionUs() const = 0;

    // Whether each action would do anything now.
    virtual bool canPlay() const = 0;
    virtual bool canPause() const = 0;
    virtual bool canSeek() const = 0;
    virtual bool canGoNext() const = 0;
    virtual bool canGoPrevious() const = 0;

    // The tempo slider's position in percent, and its range.
    virtual double tempoPercent() const = 0;
    virtual void setTempoPercent(double percent) = 0;
    virtual double minimumTempoPercent() const = 0;
    virtual double maximumTempoPercent() const = 0;

    virtual void playPause() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // Moves the position of the loaded file; the caller keeps it within the track.
    virtual void seekToUs(qint64 target) = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;
    // Opens local files as the command line does.
    virtual void openPaths(const QStringList& paths) = 0;

signals:
    // Something above may have changed (the service compares and announces what did).
    void changed();
    // The position jumped (a seek, not playback moving on).
    void seeked(qint64 positionUs);
};

} // namespace brivano::app
