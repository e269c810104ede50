// Progress of reading and writing big mesh files, shown on a terminal as one
// line that is rewritten in place. Nothing shows for work that ends within
// about a second, so small files print exactly what they printed before.
#pragma once

#include <cstdint>
#include <string>

struct ProgressMeter {
    std::string Label;       ///< "reading x.stl", "writing y.ply"
    double Start = 0;        ///< seconds, on the caller's clock
    double LastShown = -1;   ///< when a line was last shown; -1 never
    bool Shown = false;      ///< a line is on the screen and needs ending
};

/// Begins measuring at now (seconds).
void ProgressBegin(ProgressMeter* meter, const std::string& label, double now);

/// The text to show for done of total bytes at now: empty while the work is
/// younger than a second or the last line is younger than a fifth of one;
/// else "\rLABEL: 42% (12.3 of 29.0 MB)". total 0 shows the bytes only.
std::string ProgressUpdate(ProgressMeter* meter, uint64_t done, uint64_t total, double now);

/// What ends the meter's line: "\rLABEL: done (29.0 MB)\n" when a line was
/// shown, else empty.
std::string ProgressEnd(ProgressMeter* meter, uint64_t total);
