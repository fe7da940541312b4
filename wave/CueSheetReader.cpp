#include "wave/CueSheetReader.h"

#include <string_view>
#include <vector>

#include "texts/CueTexts.h"
#include "texts/Texts.h"
#include "wave/CueText.h"

namespace morvane {

namespace {

// Minutes of a time: seven digits are 19 years, and keep a position times
// any rate far inside 64 bits.
constexpr size_t kMaxMinuteDigits = 7;
// A track number: nine digits always fit 32 bits.
constexpr size_t kMaxNumberDigits = 9;

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

void skipSpace(std::string_view& rest) {
    while (!rest.empty() && isSpace(rest.front())) {
        rest.remove_prefix(1);
    }
}

// The next word: a quoted string (to its closing quote, or the line's end)
// or a run of characters up to a space.
std::string_view nextWord(std::string_view& rest) {
    skipSpace(rest);
    if (!rest.empty() && rest.front() == '"') {
        const size_t close = rest.find('"', 1);
        const std::string_view word = rest.substr(1, close == rest.npos ? rest.npos : close - 1);
        rest.remove_prefix(close == rest.npos ? rest.size() : close + 1);
        return word;
    }
    size_t end = 0;
    while (end < rest.size() && !isSpace(rest[end])) {
        ++end;
    }
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// The rest of the line as one value: a quoted string's contents, or the
// text with the spaces around it taken off.
std::string restText(std::string_view rest) {
    skipSpace(rest);
    if (!rest.empty() && rest.front() == '"') {
        return std::string(nextWord(rest));
    }
    while (!rest.empty() && isSpace(rest.back())) {
        rest.remove_suffix(1);
    }
    return std::string(rest);
}

bool parseNumber(std::string_view word, size_t maxDigits, uint64_t& value) {
    if (word.empty() || word.size() > maxDigits) {
        return false;
    }
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

// "mm:ss:ff" as cue frames: seconds below 60, frames below 75.
bool parseTime(std::string_view word, uint64_t& frames) {
    const size_t first = word.find(':');
    const size_t second = first == word.npos ? word.npos : word.find(':', first + 1);
    if (second == word.npos) {
        return false;
    }
    uint64_t minutes = 0, seconds = 0, sectors = 0;
    if (!parseNumber(word.substr(0, first), kMaxMinuteDigits, minutes) ||
        !parseNumber(word.substr(first + 1, second - first - 1), 2, seconds) ||
        !parseNumber(word.substr(second + 1), 2, sectors) || seconds >= 60 ||
        sectors >= kCueFramesPerSecond) {
        return false;
    }
    frames = (minutes * 60 + seconds) * kCueFramesPerSecond + sectors;
    return true;
}

// The sheet as it is read, line by line.
class SheetParser {
  public:
    // False with `refusal_` set when the line refuses the sheet.
    bool line(std::string_view text, uint32_t number);
    // After the last line: the sheet, or false with the refusal.
    bool finish();

    CueSheet sheet;
    CueRefusal refusal;

  private:
    bool refuse(std::string message) {
        refusal = {line_, std::move(message)};
        return false;
    }
    bool file(std::string_view rest);
    bool track(std::string_view rest);
    bool index(std::string_view rest);
    bool gap(const std::string& command, std::string_view rest);
    bool closeTrack();
    void remark(std::string_view rest);
    void field(const std::string& command, std::string_view rest);

    uint32_t line_ = 0;
    bool inFile_ = false;
    std::optional<CueTrack> track_;  // the track being read
    bool trackIsAudio_ = false;
    uint32_t lastTrackNumber_ = 0;
    // The last INDEX of the sheet in the current file: positions only rise.
    std::optional<uint64_t> lastPosition_;
    std::string lastTime_;
    // Per FILE: what its tracks' indexes are, so that the file of a data
    // track alone goes with it.
    enum class FileUse : uint8_t { None, Data, Audio };
    std::vector<FileUse> fileUse_;
};

bool SheetParser::line(std::string_view text, uint32_t number) {
    line_ = number;
    if (text.size() > kCueLineMaxBytes) {
        return refuse(kMsgCueLineTooLong);
    }
    std::string_view rest = text;
    const std::string command = upper(nextWord(rest));
    if (command.empty()) {
        return true;
    }
    if (command == "FILE") {
        return file(rest);
    }
    if (command == "TRACK") {
        return track(rest);
    }
    if (command == "INDEX") {
        return index(rest);
    }
    if (command == "PREGAP" || command == "POSTGAP") {
        return gap(command, rest);
    }
    if (command == "REM") {
        remark(rest);
    } else {
        field(command, rest);
    }
    return true;
}

bool SheetParser::file(std::string_view rest) {
    skipSpace(rest);
    while (!rest.empty() && isSpace(rest.back())) {
        rest.remove_suffix(1);
    }
    std::string_view name;
    std::string_view type;
    if (!rest.empty() && rest.front() == '"') {
        name = nextWord(rest);
        type = nextWord(rest);
    } else {
        // Unquoted: the name is all but the last word, spaces and all.
        const size_t space = rest.find_last_of(" \t");
        if (space != rest.npos) {
            name = rest.substr(0, space);
            type = rest.substr(space + 1);
            while (!name.empty() && isSpace(name.back())) {
                name.remove_suffix(1);
            }
        }
    }
    if (name.empty() || type.empty()) {
        return refuse(kMsgCueFileSyntax);
    }
    sheet.files.push_back({std::string(name), upper(type), line_});
    fileUse_.push_back(FileUse::None);
    inFile_ = true;
    lastPosition_.reset();
    return true;
}

bool SheetParser::track(std::string_view rest) {
    if (!inFile_) {
        return refuse(kMsgCueTrackBeforeFile);
    }
    uint64_t number = 0;
    const std::string_view numberWord = nextWord(rest);
    const std::string type = upper(nextWord(rest));
    if (!parseNumber(numberWord, kMaxNumberDigits, number) || number == 0 || type.empty()) {
        return refuse(kMsgCueTrackSyntax);
    }
    if (!closeTrack()) {
        return false;
    }
    if (number <= lastTrackNumber_) {
        return refuse(cueTrackOrderText(uint32_t(number), lastTrackNumber_));
    }
    lastTrackNumber_ = uint32_t(number);
    trackIsAudio_ = type == "AUDIO";
    if (!trackIsAudio_) {
        sheet.leftOut += (sheet.leftOut.empty() ? "track " : ", track ") + std::to_string(number) +
                         " (" + type + ")";
    }
    track_ = CueTrack{};
    track_->number = uint32_t(number);
    track_->line = line_;
    return true;
}

// The track before the next TRACK line or the sheet's end: it needs an
// INDEX 01.
bool SheetParser::closeTrack() {
    if (!track_) {
        return true;
    }
    const CueIndex* start = track_->index(1);
    if (start == nullptr) {
        refusal = {track_->line, cueTrackWithoutStartText(track_->number)};
        return false;
    }
    for (const CueIndex& i : track_->indexes) {
        if (fileUse_[i.file] != FileUse::Audio) {
            fileUse_[i.file] = trackIsAudio_ ? FileUse::Audio : FileUse::Data;
        }
    }
    if (trackIsAudio_) {
        track_->file = start->file;
        sheet.tracks.push_back(std::move(*track_));
    }
    track_.reset();
    return true;
}

bool SheetParser::index(std::string_view rest) {
    if (!track_) {
        return refuse(kMsgCueIndexBeforeTrack);
    }
    uint64_t number = 0;
    uint64_t position = 0;
    const std::string_view numberWord = nextWord(rest);
    const std::string_view timeWord = nextWord(rest);
    if (!parseNumber(numberWord, 2, number) || !parseTime(timeWord, position)) {
        return refuse(kMsgCueIndexSyntax);
    }
    const bool inOrder = track_->indexes.empty()
                             ? number <= 1
                             : number == uint64_t(track_->indexes.back().number) + 1;
    if (!inOrder) {
        return refuse(cueIndexOrderText(uint32_t(number)));
    }
    const std::string name = "INDEX " + std::string(numberWord);
    if (lastPosition_ && position < *lastPosition_) {
        return refuse(cueIndexBackwardsText(name, std::string(timeWord), lastTime_));
    }
    lastPosition_ = position;
    lastTime_ = std::string(timeWord);
    track_->indexes.push_back({uint32_t(number), position, sheet.files.size() - 1, line_});
    return true;
}

bool SheetParser::gap(const std::string& command, std::string_view rest) {
    uint64_t frames = 0;
    if (!track_) {
        return refuse(kMsgCueIndexBeforeTrack);
    }
    if (!parseTime(nextWord(rest), frames)) {
        return refuse(formatMessage(kMsgCueGapSyntax, command, 0));
    }
    const bool pregap = command == "PREGAP";
    if (pregap != track_->indexes.empty()) {
        return refuse(kMsgCueGapPlace);
    }
    (pregap ? track_->pregap : track_->postgap) = frames;
    return true;
}

void SheetParser::remark(std::string_view rest) {
    const std::string name = upper(nextWord(rest));
    std::string* target = name == "GENRE"     ? &sheet.genre
                          : name == "DATE"    ? &sheet.date
                          : name == "COMMENT" ? &sheet.comment
                          : name == "DISCID"  ? &sheet.discId
                                              : nullptr;
    if (target != nullptr && target->empty() && !track_) {
        *target = restText(rest);
    }
}

// TITLE, PERFORMER and SONGWRITER of the track, or of the album before the
// first TRACK; CATALOG of the album; ISRC and FLAGS of a track. The first
// of each counts; other commands are passed over.
void SheetParser::field(const std::string& command, std::string_view rest) {
    CueTrack* t = track_ ? &*track_ : nullptr;
    std::string* target = nullptr;
    if (command == "TITLE") {
        target = t ? &t->title : &sheet.title;
    } else if (command == "PERFORMER") {
        target = t ? &t->performer : &sheet.performer;
    } else if (command == "SONGWRITER") {
        target = t ? &t->songwriter : &sheet.songwriter;
    } else if (command == "CATALOG" && !t) {
        target = &sheet.catalog;
    } else if (command == "ISRC" && t) {
        target = &t->isrc;
    } else if (command == "FLAGS" && t) {
        target = &t->flags;
    }
    if (target != nullptr && target->empty()) {
        *target = restText(rest);
    }
}

bool SheetParser::finish() {
    if (!closeTrack()) {
        return false;
    }
    line_ = 0;
    if (sheet.tracks.empty()) {
        return refuse(kMsgCueNoTracks);
    }
    const bool fromCd = !sheet.catalog.empty() || !sheet.discId.empty();
    for (const CueTrack& t : sheet.tracks) {
        if (fromCd && t.number > kCueCdMaxTracks) {
            refusal = {t.line, kMsgCueTooManyCdTracks};
            return false;
        }
    }
    // Files of data tracks alone go; the tracks' file numbers follow. A
    // file with no index at all is audio of the track before it.
    std::vector<size_t> renumbered(sheet.files.size());
    std::vector<CueFile> kept;
    for (size_t i = 0; i < sheet.files.size(); ++i) {
        renumbered[i] = kept.size();
        if (fileUse_[i] != FileUse::Data) {
            kept.push_back(sheet.files[i]);
        }
    }
    sheet.files = std::move(kept);
    for (CueTrack& t : sheet.tracks) {
        t.file = renumbered[t.file];
        for (CueIndex& i : t.indexes) {
            i.file = renumbered[i.file];
        }
    }
    return true;
}

}  // namespace

std::string cueTimeText(uint64_t frames, char beforeFrames) {
    const uint64_t seconds = frames / kCueFramesPerSecond;
    auto two = [](uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return two(seconds / 60) + ":" + two(seconds % 60) + beforeFrames +
           two(frames % kCueFramesPerSecond);
}

CueRead readCueSheet(const std::string& bytes) {
    CueRead read;
    if (bytes.size() > kCueSheetMaxBytes) {
        read.refusal = {0, kMsgCueTooBig};
        return read;
    }
    const std::optional<std::string> text = cueTextAsUtf8(bytes);
    if (!text) {
        read.refusal = {0, kMsgCueNotText};
        return read;
    }
    SheetParser parser;
    std::string_view rest = *text;
    for (uint32_t number = 1; !rest.empty(); ++number) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\x1A')) {
            line.remove_suffix(1);
        }
        if (!parser.line(line, number)) {
            read.refusal = parser.refusal;
            return read;
        }
    }
    if (!parser.finish()) {
        read.refusal = parser.refusal;
        return read;
    }
    read.sheet = std::move(parser.sheet);
    return read;
}

}  // namespace morvane
