// Wall-clock time spent in each phase of the experimental merges, summed over
// all runs since the last reset.
#pragma once

#include <chrono>

struct MergePhaseTimes {
    double Create = 0;     ///< bounding box and grid allocation
    double Decide = 0;     ///< the search pass over all vertices
    double WriteBack = 0;  ///< moved positions from the grid into the vertices
    double Remap = 0;      ///< faces, vertex compaction, links
};

extern MergePhaseTimes g_phase_times;

inline double PhaseNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
