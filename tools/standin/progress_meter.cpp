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

// line ("\r" and its text) padded to cover the longest line shown before.
std::string Covering(ProgressMeter* meter, std::string line) {
    if (line.size() < meter->Width) {
        line.append(meter->Width - line.size(), ' ');
    }
    meter->Width = line.size();
    return line;
}

}  // namespace

void ProgressBegin(ProgressMeter* meter, const std::string& label, double now) {
    meter->Label = label;
    meter->Stage.clear();
    meter->Start = now;
    meter->LastShown = -1;
    meter->Shown = false;
    meter->Width = 0;
}

void ProgressStage(ProgressMeter* meter, const std::string& stage) { meter->Stage = stage; }

std::string ProgressUpdate(ProgressMeter* meter, uint64_t done, uint64_t total, double now) {
    if (now - meter->Start < kQuietSeconds) {
        return "";
    }
    if (meter->LastShown >= 0 && now - meter->LastShown < kRefreshSeconds) {
        return "";
    }
    meter->LastShown = now;
    meter->Shown = true;
    std::string line = "\r" + meter->Label + ": " + (meter->Stage.empty() ? "" : meter->Stage + " ");
    if (total > 0) {
        const uint64_t shown = done > total ? total : done;
        char percent[16];
        (void)std::snprintf(percent, sizeof percent, "%d%%", int(double(shown) * 100.0 / double(total)));
        line += std::string(percent) + " (" + Megabytes(shown) + " of " + Megabytes(total) + " MB)";
    } else {
        line += Megabytes(done) + " MB";
    }
    return Covering(meter, line);
}

std::string ProgressEnd(ProgressMeter* meter, uint64_t total) {
    if (!meter->Shown) {
        return "";
    }
    meter->Shown = false;
    // At least a few spaces: the line may have held a longer text than any
    // measured (the caller's terminal width is unknown).
    return Covering(meter, "\r" + meter->Label + ": done (" + Megabytes(total) + " MB)            ") + "\n";
}

std::string ProgressBreak(ProgressMeter* meter) {
    if (!meter->Shown) {
        return "";
    }
    meter->Shown = false;
    return "\n";
}
