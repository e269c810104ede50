// --bench: the plug-in's merge time beside the memcpy floor of the same
// arrays in this process, and (--bench-literal) the step-by-step reference
// merge, in the lines that scripts/bench-dll.sh reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "record_bytes.h"

namespace standin {

struct BenchSettings {
    std::string DistanceText;  ///< as typed into the dialog
    int MiddlePoint = 1;
    bool Literal = false;      ///< also time the reference merge
};

/// Prints the "bench:" and "bench-data" lines for merge_times (seconds) of
/// the module on original, which gave result. Returns false when the
/// reference merge gave another result.
bool PrintBenchmark(const BenchSettings& settings, const RecordMesh& original, const RecordMesh& result,
                    const std::vector<double>& merge_times, size_t collapsed);

/// Seconds on the performance counter.
double Now();

}  // namespace standin
