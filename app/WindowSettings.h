#pragma once

#include <QSize>
#include <QString>
#include <memory>

class QSettings;

namespace morvane {

// What the window keeps from one start to the next.
struct WindowSettings {
    QString lastFolder;         // of the last Open File; empty: none yet
    unsigned settleMillis = 0;  // PlayerState::settleMillis
    QSize size;                 // of the window when it closed; invalid: none yet
};

// The settings in the platform's usual place for them: the registry on
// Windows, ~/.config/morvane/morvane.conf on Linux.
std::unique_ptr<QSettings> userSettings();

// The settings kept in `store`. A store that is damaged or cannot be read, or
// holds a value out of its range, gives the defaults, and `program` says so
// on standard error (once for each store read).
WindowSettings readWindowSettings(QSettings& store, const std::string& program);

// Keeps `settings` in `store`, written out at once.
void writeWindowSettings(QSettings& store, const WindowSettings& settings);

}  // namespace morvane
