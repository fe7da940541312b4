#include "player/FileCheck.h"

#include <optional>

#include "device/RateTable.h"
#include "player/Commands.h"
#include "player/ConvertHint.h"
#include "player/FieldText.h"
#include "wave/AudioFormat.h"

namespace morvane {

namespace {

// "The data offset <offset> lies past the end of the file (<size> bytes)..."
std::string dataPastEndMessage(uint32_t offset, int64_t fileSize) {
    return formatMessage(kMsgDataPastEnd, std::to_string(fileSize), offset);
}

// Why Play would not stream a file that passed the header checks. A chunk that
// runs past the end of the file ends the walk there, so the offset it reached
// is named rather than the "data" chunk it never found.
void addUnplayableReasons(FileCheck& c, const WaveInfo& wave) {
    if (!c.header.sawFormat) {
        c.messages.emplace_back(kMsgNoFormatChunk);
    }
    if (c.fileSize >= 0 && uint64_t(wave.dataOffset) > uint64_t(c.fileSize)) {
        c.messages.push_back(dataPastEndMessage(wave.dataOffset, c.fileSize));
    } else if (!c.header.sawData) {
        c.messages.emplace_back(kMsgNoDataChunk);
    }
}

// The FLAC reader's checks, and the figures Play and the time display need.
void checkFlac(FileCheck& c, AudioFile& file, const std::string& path, uint64_t flacOffset,
               WaveInfo& wave) {
    c.flac = true;
    c.flacHeader = FlacHeaderReader::read(file, flacOffset, path, c.flacInfo);
    c.messages = c.flacHeader.messages;
    wave.flac = true;
    if (c.flacHeader.damaged) {
        return;  // nothing read: the figures of the file before stay, as for WAVE
    }
    if (c.flacInfo.sampleRate == 0) {
        // No rate to play at: as good as no STREAMINFO.
        c.messages.push_back(formatMessage(kMsgFlacDamaged, path, 0));
        return;
    }
    c.formatRead = true;
    const FlacInfo& info = c.flacInfo;
    wave.dataOffset = uint32_t(info.flacOffset);  // an ID3v2 tag is under 256 MB
    wave.dataSize = info.streamBytes;
    wave.sampleRate = info.sampleRate;
    wave.bitsPerSample = info.bitsPerSample;
    wave.totalSeconds = info.totalSeconds;
    wave.md5 = info.md5;
}

// The WAVE reader's checks, with the convert hint and what Play needs.
void checkWave(FileCheck& c, AudioFile& file, const std::string& path, WaveInfo& wave) {
    wave.flac = false;
    c.header = WaveHeaderReader::read(file, wave);
    c.messages = c.header.messages;
    if (std::optional<std::string> hint = convertHint(c.header, wave, path)) {
        c.messages.push_back(std::move(*hint));
    }
    // The header's own messages say enough for a file that fails them.
    if (!c.header.error) {
        addUnplayableReasons(c, wave);
    }
    c.formatRead = c.header.passedRiff;
}

}  // namespace

FileCheck checkFile(AudioFile& file, const std::string& path, int32_t selectedRate,
                    WaveInfo& wave) {
    FileCheck c;
    c.rateIndex = selectedRate;
    // The path field would keep only the first kPathLimit characters, and Play
    // opens what the field holds: some other file, or none.
    if (fieldLength(path) > kPathLimit) {
        c.pathFits = false;
        c.messages.push_back(pathTooLongMessage());
        return c;
    }
    uint32_t cause = 0;
    if (!file.open(path, cause)) {
        c.messages.push_back(cantOpenFileMessage(path, cause));
        return c;
    }
    // Open File and Play seek in the file, to its header and then to its
    // data; a pipe cannot go back, so its header would be read wrong.
    if (!file.seek(0)) {
        file.close();
        c.messages.push_back(formatMessage(kMsgNeedsSeekableFile, path, 0));
        return c;
    }
    c.opened = true;
    c.fileSize = file.size();
    const DetectedFormat detected = detectFormat(file);
    if (detected.format == AudioFormat::Flac) {
        checkFlac(c, file, path, detected.flacOffset, wave);
    } else {
        checkWave(c, file, path, wave);
    }
    // A rate the board does not know leaves the button as it was.
    const int fileRate = c.formatRead ? rateIndexForHz(wave.sampleRate) : -1;
    if (fileRate >= 0) {
        c.rateIndex = fileRate;
    }
    return c;
}

TurnCheck checkAtTurn(int32_t runRate, int32_t selectedRate) {
    return [runRate, selectedRate](AudioFile& file, const std::string& path) {
        FileAtTurn turn;
        FileCheck c = checkFile(file, path, selectedRate, turn.wave);
        turn.plays = c.passes() && c.rateIndex == runRate;
        if (c.passes() && !turn.plays) {
            c.messages.push_back(formatMessage(kMsgRateChangedAtTurn, path, 0));
        }
        turn.messages = std::move(c.messages);
        return turn;
    };
}

}  // namespace morvane
