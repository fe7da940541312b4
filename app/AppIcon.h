#pragma once

#include <QIcon>

namespace morvane {

// The application icon (resource 128), drawn at 16, 32, 48 and 256 pixels.
QIcon appIcon();

}  // namespace morvane
