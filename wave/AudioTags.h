#pragma once

#include <string>

namespace morvane {

// What a file's tags say of it, read once when it joins the list: a FLAC
// file's Vorbis comments TITLE, ARTIST, ALBUM and TRACKNUMBER, or a WAVE
// file's LIST/INFO chunk INAM, IART, IPRD and IPRT. UTF-8; empty where the
// file says nothing.
struct AudioTags {
    std::string title;
    std::string artist;
    std::string album;
    std::string trackNumber;

    bool empty() const {
        return title.empty() && artist.empty() && album.empty() && trackNumber.empty();
    }
};

}  // namespace morvane
