// Progress of reading and writing big mesh files, shown on a terminal as one
// line that is rewritten in place. Nothing shows for work that ends within
// about a second, so small files print exactly what they printed before.
// The work comes in stages (a file is loaded from the disk, then parsed; a
// mesh is encoded, then saved to the disk), each with its own byte count,
// so that the line says which part is under way and how far it is.
#pragma once

#include <cstdint>
#include <string>

struct ProgressMeter {
    std::string Label;       ///< "reading x.stl", "writing y.ply"
    std::string Stage;       ///< "loading", "parsing", ...; empty: none named
    double Start = 0;        ///< seconds, on the caller's clock
    double LastShown = -1;   ///< when a line was last shown; -1 never
    bool Shown = false;      ///< a line is on the screen and needs ending
    size_t Width = 0;        ///< the longest line shown, which a shorter one must cover
};

/// Begins measuring at now (seconds), with no stage named.
void ProgressBegin(ProgressMeter* meter, const std::string& label, double now);

/// The next stage of the same work begins: its name shows before the figures
/// of the next line. The quiet first second counts from ProgressBegin.
void ProgressStage(ProgressMeter* meter, const std::string& stage);

/// The text to show for done of total bytes of the stage at now: empty while
/// the work is younger than a second or the last line is younger than a fifth
/// of one; else "\rLABEL: [STAGE ]42% (12.3 of 29.0 MB)", padded with spaces
/// over a longer line shown before. total 0 shows the bytes only.
std::string ProgressUpdate(ProgressMeter* meter, uint64_t done, uint64_t total, double now);

/// What ends the meter's line: "\rLABEL: done (29.0 MB)\n" when a line was
/// shown, else empty.
std::string ProgressEnd(ProgressMeter* meter, uint64_t total);

/// What ends the line of work that failed, before its message: "\n" when a
/// line was shown, else empty.
std::string ProgressBreak(ProgressMeter* meter);
