#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "app/MediaControls.h"

namespace morvane {

// The two MPRIS 2 interfaces every media player offers, on
// the object /org/mpris/MediaPlayer2, each a thin layer over the window's
// media controls. Their property changes are signalled by MprisService.

// org.mpris.MediaPlayer2: the player as an application.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
  public:
    MprisRootAdaptor(QObject* object, MediaControls& controls)
        : QDBusAbstractAdaptor(object), controls_(controls) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

  public slots:
    void Raise() { controls_.raise(); }
    void Quit() { controls_.quit(); }

  private:
    MediaControls& controls_;
};

// org.mpris.MediaPlayer2.Player: the stream.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
  public:
    MprisPlayerAdaptor(QObject* object, MediaControls& controls)
        : QDBusAbstractAdaptor(object), controls_(controls) {}

    QString playbackStatus() const;
    // The board plays at the file's rate, and at its own volume.
    double rate() const { return 1.0; }
    void setRate(double /*rate*/) {}
    double volume() const { return 1.0; }
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canGoNext() const { return controls_.canGoNext(); }
    bool canGoPrevious() const { return controls_.canGoPrevious(); }
    bool canPlay() const { return controls_.canPlay(); }
    bool canPause() const;
    bool canSeek() const { return controls_.playback().canSeek; }
    bool canControl() const { return true; }

    // The track id of the file shown, which SetPosition must name: one per
    // file, numbered by `trackNumber`.
    void setTrackNumber(quint64 number) { trackNumber_ = number; }
    QDBusObjectPath trackId() const;

  public slots:
    void Next() { controls_.next(); }
    void Previous() { controls_.previous(); }
    void Pause() { controls_.pause(); }
    void PlayPause() { controls_.playPause(); }
    void Stop() { controls_.stop(); }
    void Play() { controls_.play(); }
    void Seek(qlonglong offset) { controls_.seekBy(offset); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString& uri);

  signals:
    void Seeked(qlonglong Position);  // NOLINT(readability-*): the interface's own name

  private:
    MediaControls& controls_;
    quint64 trackNumber_ = 0;
};

}  // namespace morvane
