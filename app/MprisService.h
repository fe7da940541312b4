#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "app/MediaControls.h"

namespace morvane {

class MprisPlayerAdaptor;

// The window on the session bus as an MPRIS 2 media player, which the
// desktop's media keys and sound menu then drive: the object
// /org/mpris/MediaPlayer2 under the bus name org.mpris.MediaPlayer2.morvane,
// or, when another Morvane holds that, the same with ".instance<pid>".
//
// The service looks at the controls at each change they tell of, and
// signals what changed the way MPRIS clients expect: PropertiesChanged for
// the player's properties, Seeked for every seek in the track playing. It
// never polls: the position a client asks for is the one the stream last
// published.
class MprisService final : public QObject {
    Q_OBJECT
  public:
    // On the session bus, when there is one; without one the service does
    // nothing (busName() is empty).
    MprisService(MediaControls& controls, QObject* parent = nullptr);
    MprisService(MediaControls& controls, QDBusConnection bus, QObject* parent = nullptr);
    ~MprisService() override;

    // The name held on the bus, or empty.
    QString busName() const { return busName_; }

    // The bus name to ask for: the plain one, or when that is taken the
    // one of this process's instance.
    static QString busNameFor(bool plainTaken, qint64 pid);

  private:
    void look();
    void followTrack();
    // The player's properties whose changes are signalled.
    QVariantMap watchedProperties() const;

    MediaControls& controls_;
    QDBusConnection bus_;
    QObject* object_ = nullptr;  // the object the adaptors are on
    MprisPlayerAdaptor* player_ = nullptr;
    QString busName_;

    QVariantMap shown_;   // the watched properties as last signalled
    QString shownTrack_;  // the file and its place in the run
    quint64 trackNumber_ = 0;
    uint64_t seeksShown_ = 0;  // Playback::seeks as last looked at
};

}  // namespace morvane
