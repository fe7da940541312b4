#include "app/MprisAdaptors.h"

#include <QUrl>

#include "app/AppResources.h"
#include "app/MimeTypes.h"

namespace morvane {

namespace {

// The track id MPRIS keeps for no track: clients take it as nothing playing.
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Our own track ids live under the program's own name, never under
// /org/mpris, which MPRIS keeps for itself.
const char* const kTrackPrefix = "/io/github/morvane/track/";

}  // namespace

QString MprisRootAdaptor::identity() const {
    return QStringLiteral(MORVANE_PRODUCT_NAME);
}

QString MprisRootAdaptor::desktopEntry() const {
    return QStringLiteral("morvane");  // morvane.desktop
}

QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return {QStringLiteral("file")};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    // The desktop entry's list (app/CMakeLists.txt).
    QStringList types;
    for (const char* type : kMimeTypes) {
        types << QString::fromLatin1(type);
    }
    return types;
}

QString MprisPlayerAdaptor::playbackStatus() const {
    switch (controls_.playback().state) {
        case TransportMode::Playing:
            return QStringLiteral("Playing");
        case TransportMode::Paused:
            return QStringLiteral("Paused");
        case TransportMode::Stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

QDBusObjectPath MprisPlayerAdaptor::trackId() const {
    if (controls_.track().path.empty()) {
        return QDBusObjectPath(QString::fromLatin1(kNoTrack));
    }
    return QDBusObjectPath(QString::fromLatin1(kTrackPrefix) + QString::number(trackNumber_));
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    const MediaTrack track = controls_.track();
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    if (track.path.empty()) {
        return map;
    }
    if (track.lengthMicros != 0) {
        map.insert(QStringLiteral("mpris:length"), qlonglong(track.lengthMicros));
    }
    map.insert(QStringLiteral("xesam:title"), QString::fromStdString(track.title));
    if (!track.artist.empty()) {
        map.insert(QStringLiteral("xesam:artist"),
                   QStringList{QString::fromStdString(track.artist)});
    }
    if (!track.album.empty()) {
        map.insert(QStringLiteral("xesam:album"), QString::fromStdString(track.album));
    }
    if (track.trackNumber != 0) {
        map.insert(QStringLiteral("xesam:trackNumber"), int(track.trackNumber));
    }
    if (!track.coverPath.empty()) {
        map.insert(QStringLiteral("mpris:artUrl"),
                   QUrl::fromLocalFile(QString::fromStdString(track.coverPath)).toString());
    }
    map.insert(QStringLiteral("xesam:url"),
               QUrl::fromLocalFile(QString::fromStdString(track.path)).toString());
    return map;
}

qlonglong MprisPlayerAdaptor::position() const {
    const Playback now = controls_.playback();
    return now.state == TransportMode::Stopped ? 0 : qlonglong(now.positionMicros);
}

bool MprisPlayerAdaptor::canPause() const {
    return controls_.playback().state != TransportMode::Stopped;
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    // A position for another track, or outside this one, is to be ignored.
    const MediaTrack track = controls_.track();
    if (trackId != this->trackId() || position < 0 ||
        (track.lengthMicros != 0 && quint64(position) > track.lengthMicros)) {
        return;
    }
    controls_.seekTo(quint64(position));
}

void MprisPlayerAdaptor::OpenUri(const QString& uri) {
    const QUrl url(uri);
    if (url.isLocalFile()) {
        // After the answer: Open File may show a box, which waits for its
        // OK, and the caller must not wait with it.
        QMetaObject::invokeMethod(
            this, [this, path = url.toLocalFile().toStdString()] { controls_.open(path); },
            Qt::QueuedConnection);
    }
}

}  // namespace morvane
