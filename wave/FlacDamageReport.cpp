/*
 * Words the damage message from the outcome's counts, with lost frames taking precedence over
 * audio past the total.
 */
#include "wave/FlacDamageReport.h"

#include "texts/Texts.h"

namespace morvane {

std::string flacDamageReport(const std::string& file, const FlacOutcome& outcome) {
    // With both counts zero this branch still runs, passing zero frames to the text.
    if (outcome.samplesPastTotal == 0 || outcome.damagedFrames > 0) {
        std::string report = flacDamageText(file, outcome.damagedFrames, outcome.damagedMillis());
        if (outcome.samplesPastTotal > 0) {
            report += " " + flacPastTotalText("", outcome.millisOf(outcome.samplesPastTotal));
        }
        return report;
    }
    return flacPastTotalText(file, outcome.millisOf(outcome.samplesPastTotal));
}

}  // namespace morvane
