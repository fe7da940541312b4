#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace morvane {

// The files a drag carries for Open File: its local files and folders, in
// order and in the platform's separators; none when it carries no file
// (text, a web link). Each as the system's bytes: a name that is not UTF-8
// keeps them.
std::vector<std::string> droppedFiles(const QMimeData& data);

}  // namespace morvane
