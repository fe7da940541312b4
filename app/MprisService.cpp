/*
 * Puts the player's two adaptors on a D-Bus connection and tells clients what changed. The
 * constructor registers the object first and then a bus name; if either fails, it returns before
 * the listener is installed. After that, the callback from the controls drives look(), which
 * updates the track number, compares the watched properties with the last snapshot and sends the
 * differences. Seeks are found by comparing a counter in the same way.
 */
#include "app/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>

#include "app/MprisAdaptors.h"

namespace morvane {

namespace {

const char* const kObjectPath = "/org/mpris/MediaPlayer2";
const char* const kPlainName = "org.mpris.MediaPlayer2.morvane";
const char* const kPlayerInterface = "org.mpris.MediaPlayer2.Player";

}  // namespace

// With pid 4242 and the plain name taken, this gives
// "org.mpris.MediaPlayer2.morvane.instance4242".
QString MprisService::busNameFor(bool plainTaken, qint64 pid) {
    QString name = QString::fromLatin1(kPlainName);
    if (plainTaken) {
        name += QStringLiteral(".instance") + QString::number(pid);
    }
    return name;
}

MprisService::MprisService(MediaControls& controls, QObject* parent)
    : MprisService(controls, QDBusConnection::sessionBus(), parent) {}

MprisService::MprisService(MediaControls& controls, QDBusConnection bus, QObject* parent)
    : QObject(parent), controls_(controls), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        return;
    }
    object_ = new QObject(this);
    new MprisRootAdaptor(object_, controls_);
    player_ = new MprisPlayerAdaptor(object_, controls_);
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), object_,
                             QDBusConnection::ExportAdaptors)) {
        return;
    }
    QDBusConnectionInterface* names = bus_.interface();
    // This is only a look ahead: if another process takes the plain name before registerService()
    // below, that call fails and the service stays off the bus.
    const bool taken =
        names != nullptr && names->isServiceRegistered(QString::fromLatin1(kPlainName)).value();
    const QString name = busNameFor(taken, QCoreApplication::applicationPid());
    if (!bus_.registerService(name)) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        return;
    }
    busName_ = name;
    // The starting state is recorded before the listener is installed, so the first look() signals
    // only what differs from it, and earlier seeks are not announced.
    followTrack();
    shown_ = watchedProperties();
    seeksShown_ = controls_.playback().seeks;
    // A change is signalled as it happens, so that a client sees a pause
    // even when a resume follows at once.
    controls_.onPlaybackChanged([alive = QPointer<MprisService>(this)] {
        // The callback may outlive the service; the QPointer is then null and the call does
        // nothing.
        if (alive) {
            alive->look();
        }
    });
}

MprisService::~MprisService() {
    // The name is set only once both registrations have succeeded, so an empty one means there is
    // nothing to undo.
    if (!busName_.isEmpty()) {
        bus_.unregisterService(busName_);
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

QVariantMap MprisService::watchedProperties() const {
    QVariantMap map;
    map.insert(QStringLiteral("PlaybackStatus"), player_->playbackStatus());
    map.insert(QStringLiteral("Metadata"), player_->metadata());
    map.insert(QStringLiteral("CanPlay"), player_->canPlay());
    map.insert(QStringLiteral("CanPause"), player_->canPause());
    map.insert(QStringLiteral("CanSeek"), player_->canSeek());
    map.insert(QStringLiteral("CanGoNext"), player_->canGoNext());
    map.insert(QStringLiteral("CanGoPrevious"), player_->canGoPrevious());
    return map;
}

void MprisService::followTrack() {
    // An entry of the list is a track with the entry's id; a file of no
    // list gets a new one whenever it changes.
    const MediaTrack now = controls_.track();
    if (now.id != 0) {
        player_->setTrackNumber(now.id);
        return;
    }
    // The index tells apart a file that occurs twice in a run: "a.wav" at 0 and at 1 get different
    // numbers.
    const QString track = QString::fromStdString(now.path) + QLatin1Char('\n') +
                          QString::number(controls_.playback().runIndex);
    if (track != shownTrack_) {
        shownTrack_ = track;
        player_->setTrackNumber(++trackNumber_);
    }
}

void MprisService::look() {
    const quint64 trackBefore = trackNumber_;
    followTrack();
    const Playback now = controls_.playback();

    const QVariantMap current = watchedProperties();
    QVariantMap changed;
    for (auto it = current.constBegin(); it != current.constEnd(); ++it) {
        if (shown_.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    shown_ = current;
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The values travel with the signal, so the third argument, the names of properties to be
        // read again, is empty.
        signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
        bus_.send(signal);
    }

    // Every seek of the track shown, also a small one while paused; a move
    // to another file is a new track, told by its metadata.
    const bool sameTrack = trackNumber_ == trackBefore;
    if (now.seeks != seeksShown_ && sameTrack && now.state != TransportMode::Stopped) {
        emit player_->Seeked(player_->position());
    }
    // Stored even when nothing was emitted, so a seek passed over here is not announced by a later
    // look().
    seeksShown_ = now.seeks;
}

}  // namespace morvane
