/*
 * Builds the text of a progress line and leaves the printing and the clock to the caller.
 * ProgressBegin resets the meter, ProgressUpdate decides from the times kept in it whether a new
 * text is due, and ProgressEnd closes the line only if an update produced one, so a meter goes
 * through them in that order.
 */
#include "progress_meter.h"

#include <cstdio>

namespace {

constexpr double kQuietSeconds = 1.0;    // shorter work shows nothing
constexpr double kRefreshSeconds = 0.2;  // a terminal need not redraw faster

std::string Megabytes(uint64_t bytes) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", double(bytes) / 1e6);
    return text;
}

}  // namespace

void ProgressBegin(ProgressMeter* meter, const std::string& label, double now) {
    meter->Label = label;
    meter->Start = now;
    meter->LastShown = -1;
    meter->Shown = false;
}

std::string ProgressUpdate(ProgressMeter* meter, uint64_t done, uint64_t total, double now) {
    if (now - meter->Start < kQuietSeconds) {
        return "";
    }
    if (meter->LastShown >= 0 && now - meter->LastShown < kRefreshSeconds) {
        return "";
    }
    meter->LastShown = now;
    meter->Shown = true;
    std::string line = "\r" + meter->Label + ": ";
    if (total > 0) {
        // A count past the total is held at the total, so the percentage stops at 100. 12.3 of
        // 29.0 MB gives 42.4, cut to 42%.
        const uint64_t shown = done > total ? total : done;
        char percent[16];
        (void)std::snprintf(percent, sizeof percent, "%d%%", int(double(shown) * 100.0 / double(total)));
        line += std::string(percent) + " (" + Megabytes(shown) + " of " + Megabytes(total) + " MB)";
    } else {
        line += Megabytes(done) + " MB";
    }
    return line;
}

std::string ProgressEnd(ProgressMeter* meter, uint64_t total) {
    if (!meter->Shown) {
        return "";
    }
    meter->Shown = false;
    // Trailing spaces cover the longer progress text the line held before.
    return "\r" + meter->Label + ": done (" + Megabytes(total) + " MB)            \n";
}
