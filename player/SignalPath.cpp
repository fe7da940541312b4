/*
 * Describes a stream's signal path in words: the file's format, whether its samples are shifted,
 * the rate, the board and the coefficients. signalPathOf() gets each part from a helper or a table
 * and leaves the joining to signalPathText(). It works from its arguments and constants alone and
 * keeps no state.
 */
#include "player/SignalPath.h"

#include <cstdio>

#include "device/KnownBoards.h"
#include "device/RateTable.h"
#include "player/CoefficientText.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

std::string formatOf(const WaveInfo& wave) {
    return std::string(wave.flac ? "FLAC " : "WAVE ") + std::to_string(wave.bitsPerSample) +
           "-bit " + kiloHertzText(wave.sampleRate) + " kHz";
}

std::string boardOf(const BoardLocation& board) {
    if (board.bus == 0) {
        return "FX2LP board";  // the stack could not say where
    }
    const std::string ports = portPathText(board.ports);
    const char* speed = linkSpeedName(board.speed);
    // Ports and speed are left out when empty, so the text may end at "bus 2".
    return formatBoardId(board.id) + " bus " + std::to_string(board.bus) +
           (ports.empty() ? "" : " port " + ports) + (*speed ? std::string(", ") + speed : "");
}

std::string coefficientsOf(const Coefficients& values) {
    std::string out;
    bool isDefault = true;
    for (size_t i = 0; i < values.size(); ++i) {
        // Room for the eight digits of a 32-bit value and the closing zero; 255 is written FF.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%X", unsigned(values[i]));
        out += (i == 0 ? "" : ",") + std::string(hex);
        // Compared by value, place by place: one difference drops the note.
        isDefault = isDefault && values[i] == coefficientValue(kDefaultCoefficientTexts[i]);
    }
    return isDefault ? out + kDefaultCoefficientsNote : out;
}

}  // namespace

std::string signalPathOf(const WaveInfo& wave, int32_t rateIndex, const BoardLocation& board,
                         const Coefficients& coefficients) {
    // The index is tested before it reaches the table.
    const char* rate = isRateIndex(rateIndex) ? kRates[size_t(rateIndex)].label : "no rate";
    return signalPathText(formatOf(wave),
                          wave.bitsPerSample < 24 ? kBoardGetsShifted : kBoardGetsUnchanged, rate,
                          boardOf(board), coefficientsOf(coefficients));
}

}  // namespace morvane
