#include "app/WindowSettings.h"

#include <QSettings>
#include <cstdio>

#include "player/PlayerState.h"
#include "texts/ProgramTexts.h"

namespace morvane {

namespace {

const QString kLastFolderKey = QStringLiteral("window/lastFolder");
const QString kSettleKey = QStringLiteral("window/settleMillis");
const QString kSizeKey = QStringLiteral("window/size");

// True when `key` is absent, or holds a whole number in 0 to `max`, put in `out`.
bool readBounded(const QSettings& store, const QString& key, unsigned max, unsigned& out) {
    if (!store.contains(key)) {
        return true;
    }
    bool isNumber = false;
    const qlonglong value = store.value(key).toLongLong(&isNumber);
    if (!isNumber || value < 0 || value > qlonglong(max)) {
        return false;
    }
    out = unsigned(value);
    return true;
}

bool readSize(const QSettings& store, QSize& out) {
    if (!store.contains(kSizeKey)) {
        return true;
    }
    const QSize size = store.value(kSizeKey).toSize();
    // The window system's limit on a window's side.
    constexpr int kLargest = 16384;
    if (!size.isValid() || size.width() > kLargest || size.height() > kLargest) {
        return false;
    }
    out = size;
    return true;
}

}  // namespace

std::unique_ptr<QSettings> userSettings() {
    // The default format is the native one, unless a test program has
    // chosen another (and a place for it, QSettings::setPath).
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                       QStringLiteral("morvane"), QStringLiteral("morvane"));
}

WindowSettings readWindowSettings(QSettings& store, const std::string& program) {
    WindowSettings read;
    bool whole = store.status() == QSettings::NoError;
    if (whole) {
        read.lastFolder = store.value(kLastFolderKey).toString();
        whole = readBounded(store, kSettleKey, kSettleMillisMax, read.settleMillis) &&
                readSize(store, read.size);
    }
    if (!whole) {
        std::fputs(settingsIgnoredText(program, store.fileName().toStdString()).c_str(), stderr);
        std::fflush(stderr);
        return WindowSettings();
    }
    return read;
}

void writeWindowSettings(QSettings& store, const WindowSettings& settings) {
    if (!settings.lastFolder.isEmpty()) {
        store.setValue(kLastFolderKey, settings.lastFolder);
    }
    store.setValue(kSettleKey, settings.settleMillis);
    if (settings.size.isValid()) {
        store.setValue(kSizeKey, settings.size);
    }
    store.sync();
}

}  // namespace morvane
