/*
 * Reports how long the module's merge took, set against a plain memory copy of the same mesh and,
 * on request, against a reference merge. PrintBenchmark receives the module's times and result
 * ready-made, measures the other two itself with Now, and prints a line for people followed by one
 * of key=value pairs. Its return value is false only when the reference merge ran and gave a
 * different result.
 */
#include "standin_bench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "literal_merge.h"
#include "merge_settings.h"

namespace standin {
namespace {

// Takes its own copy, because sorting would otherwise reorder the caller's times. An even count
// averages the middle two: 1, 2, 4, 9 gives 3. No values give 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Compares whole records byte by byte, so even a difference in the last bit of a number counts. A
// size mismatch fails before any memory is read, and the zero test keeps memcmp away from the
// pointers of empty arrays.
template <typename Record>
bool SamePrefix(const std::vector<Record>& a, const Record* b, size_t count) {
    return a.size() == count && (count == 0 || std::memcmp(a.data(), b, count * sizeof(Record)) == 0);
}

/// The memcpy floor as every benchmark of the merge takes it: the best of 5
/// warm copies of the three arrays, into blocks of the process heap that have
/// been written once before; 0 when the blocks cannot be had.
double CopySeconds(const RecordMesh& original) {
    const size_t bytes[3] = {original.Vertices.size() * sizeof(VertexRecord),
                             original.Faces.size() * sizeof(FaceRecord), original.Links.size() * sizeof(LinkRecord)};
    const void* sources[3] = {original.Vertices.data(), original.Faces.data(), original.Links.data()};
    void* targets[3] = {};
    bool allocated = true;
    for (int a = 0; a < 3; ++a) {
        // The extra byte keeps the request above zero when an array is empty.
        targets[a] = HeapAlloc(GetProcessHeap(), 0, bytes[a] + 1);
        allocated = allocated && targets[a] != nullptr;
    }
    double best = 0;
    if (allocated) {
        // This untimed round touches the blocks first, so the cost of bringing in fresh memory
        // stays out of the measured copies.
        for (int a = 0; a < 3; ++a) {
            std::memcpy(targets[a], sources[a], bytes[a]);
        }
        for (int copy = 0; copy < 5; ++copy) {
            const double start = Now();
            for (int a = 0; a < 3; ++a) {
                std::memcpy(targets[a], sources[a], bytes[a]);
            }
            const double took = Now() - start;
            best = copy == 0 ? took : std::min(best, took);
        }
    }
    // Runs after a failed allocation too; targets starts out all null, so only blocks that were
    // obtained are freed.
    for (void* target : targets) {
        if (target != nullptr) HeapFree(GetProcessHeap(), 0, target);
    }
    return best;
}

/// The reference merge, reps times on fresh copies of the mesh; *same tells
/// whether every run gave the module's result.
std::vector<double> LiteralTimes(const BenchSettings& settings, const RecordMesh& original, const RecordMesh& result,
                                 size_t reps, bool* same) {
    // *same is only ever narrowed here, so the caller must set it to true first, and one differing
    // run leaves it false for good.
    std::vector<double> times;
    const float distance = ParseDistanceText(settings.DistanceText.c_str());
    const int32_t n = static_cast<int32_t>(original.Vertices.size());
    for (size_t rep = 0; rep < reps; ++rep) {
        // The merge changes its arrays in place, so each run needs an untouched copy. Copying and
        // allocating come before the clock starts.
        RecordMesh work = original;
        std::vector<int32_t> new_index(static_cast<size_t>(n));
        std::vector<int32_t> removed(static_cast<size_t>(n));
        const double start = Now();
        const MeshArrays arrays = {work.Vertices.data(), n, work.Faces.data(), static_cast<int32_t>(work.Faces.size()),
                                   work.Links.data(), static_cast<int32_t>(work.Links.size())};
        const MergeResult r = LiteralMergeNearPoints(arrays, MergeSettings{distance, settings.MiddlePoint},
                                                     new_index.data(), removed.data());
        // The time is taken before the comparison, which therefore costs nothing in the figures.
        // Vertices and links are compared up to the counts the merge returned, faces over their
        // full number.
        times.push_back(Now() - start);
        *same = *same && SamePrefix(result.Vertices, work.Vertices.data(), size_t(r.VertexCount)) &&
                SamePrefix(result.Faces, work.Faces.data(), work.Faces.size()) &&
                SamePrefix(result.Links, work.Links.data(), size_t(r.LinkCount));
    }
    return times;
}

}  // namespace

// Seconds from the system's performance counter. The zero point has no meaning of its own, so only
// differences between two calls are useful.
double Now() {
    LARGE_INTEGER t;
    LARGE_INTEGER f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

bool PrintBenchmark(const BenchSettings& settings, const RecordMesh& original, const RecordMesh& result,
                    const std::vector<double>& merge_times, size_t collapsed) {
    const double copy_ms = CopySeconds(original) * 1e3;
    std::vector<double> literal_times;
    // Stays true when the reference merge is not asked for, so the function then returns true.
    bool literal_same = true;
    if (settings.Literal) {
        // As many runs as the module had, so that both medians rest on the same number of samples.
        literal_times = LiteralTimes(settings, original, result, merge_times.size(), &literal_same);
    }
    const double module_ms = Median(merge_times) * 1e3;
    char line[512];
    std::snprintf(line, sizeof line,
                  "bench: %d runs, vertices %zu -> %zu, faces %zu, Middle point %s: module median %.3f ms, "
                  "memcpy best of 5 %.3f ms, module/memcpy %.1f",
                  int(merge_times.size()), original.Vertices.size(), result.Vertices.size(), original.Faces.size(),
                  settings.MiddlePoint == 0 ? "off" : "on", module_ms, copy_ms,
                  copy_ms > 0 ? module_ms / copy_ms : 0.0);
    std::string text = line;
    if (settings.Literal) {
        std::snprintf(line, sizeof line, ", literal median %.3f ms (%s the module's result)",
                      Median(literal_times) * 1e3, literal_same ? "same as" : "DIFFERS FROM");
        text += line;
    }
    text += "\n";
    // The buffer can be used again because text already holds a copy. Both literal fields are -1
    // when the reference merge did not run, which keeps that apart from a measured 0 or a
    // mismatch.
    std::snprintf(line, sizeof line,
                  "bench-data vertices_before=%zu vertices_after=%zu faces=%zu module_ms=%.4f memcpy_ms=%.4f "
                  "literal_ms=%.4f literal_same=%d collapsed_faces=%zu\n",
                  original.Vertices.size(), result.Vertices.size(), original.Faces.size(), module_ms, copy_ms,
                  settings.Literal ? Median(literal_times) * 1e3 : -1.0, settings.Literal ? (literal_same ? 1 : 0) : -1,
                  collapsed);
    text += line;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return literal_same;
}

}  // namespace standin
