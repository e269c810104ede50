// Times the merge core on the 2.6M-vertex soups of merge_bench, as a plain
// program that builds the same way natively (64-bit) and for 32-bit Windows
// (MinGW, run under Wine), so that the two builds can be compared on the same
// input. Every repetition restores the soup, merges it and is timed with
// steady_clock; the medians are reported with a memcpy pass over the three
// arrays as the floor. A checksum (FNV-1a) of everything the merge writes lets
// the caller check that both builds compute the same bytes.
//
//   core32_bench [--dragon FILE.ply] [--reps N] [--only NAME] [--middle 0|1]
//                [--heap crt|retained|both]
//
// --dragon names the plain (uncompressed) dragon_vrip.ply; without it the
// dragon workload is skipped. --heap retained routes the merge's allocations
// through a cache that keeps freed blocks for the next run, instead of the C
// runtime's malloc (which may hand large blocks back to the system each time);
// --heap both alternates the two within every repetition.
//
// Output, one record per line, for scripts/bench-core32.sh:
//   soup NAME vertices=N faces=M input=HEX
//   floor NAME median_ms=X min_ms=Y
//   merge NAME middle=K heap=H median_ms=X min_ms=Y removed=R kept=V links=L checksum=HEX
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "merge_allocator.h"
#include "mesh_loader.h"
#include "near_point_merge.h"
#include "soup.h"

#ifndef CORE32_VARIANT
#define CORE32_VARIANT "production"
#endif

namespace {

constexpr float kDistance = 0.1f;
constexpr double kExtent = 1000.0;
constexpr double kJitter = 0.001;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point begin, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

struct Fnv1a {
    uint64_t Hash = 0xCBF29CE484222325ull;
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t k = 0; k < size; ++k) {
            Hash ^= bytes[k];
            Hash *= 0x100000001B3ull;
        }
    }
    void AddInt(int32_t value) { Add(&value, sizeof(value)); }
};

std::string Hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

uint64_t SoupChecksum(const Soup& soup) {
    Fnv1a h;
    h.Add(soup.Vertices.data(), soup.Vertices.size() * sizeof(VertexRecord));
    h.Add(soup.Faces.data(), soup.Faces.size() * sizeof(FaceRecord));
    h.Add(soup.Links.data(), soup.Links.size() * sizeof(LinkRecord));
    return h.Hash;
}

// Everything the merge hands back: the counts, the kept vertices and links,
// every face, and both work arrays.
uint64_t OutputChecksum(const WorkArrays& work, const MergeResult& result) {
    Fnv1a h;
    h.AddInt(result.VertexCount);
    h.AddInt(result.LinkCount);
    h.AddInt(result.RemovedCount);
    h.Add(work.Vertices.data(), size_t(result.VertexCount) * sizeof(VertexRecord));
    h.Add(work.Faces.data(), work.Faces.size() * sizeof(FaceRecord));
    h.Add(work.Links.data(), size_t(result.LinkCount) * sizeof(LinkRecord));
    h.Add(work.NewIndex.data(), work.NewIndex.size() * sizeof(int32_t));
    h.Add(work.Removed.data(), work.Removed.size() * sizeof(int32_t));
    return h.Hash;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double Minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// A block cache for --retain-heap: freed blocks stay with the program and are
// handed out again for a request they can hold, so repeated merges reuse pages
// that are already mapped.
struct RetainedBlock {
    size_t Size;
    bool InUse;
    void* Memory;
};
std::vector<RetainedBlock>* g_retained = nullptr;

void* RetainingAllocate(size_t size) {
    RetainedBlock* best = nullptr;
    for (RetainedBlock& b : *g_retained) {
        if (!b.InUse && b.Size >= size && (best == nullptr || b.Size < best->Size)) best = &b;
    }
    if (best != nullptr) {
        best->InUse = true;
        return best->Memory;
    }
    void* memory = std::malloc(size);
    if (memory != nullptr) g_retained->push_back({size, true, memory});
    return memory;
}

void RetainingDeallocate(void* block) {
    for (RetainedBlock& b : *g_retained) {
        if (b.Memory == block) {
            b.InUse = false;
            return;
        }
    }
}

// Whether the merge's blocks come from RetainingAllocate or from the C runtime.
bool g_retaining = false;

}  // namespace

void* MergeAllocate(size_t size) { return g_retaining ? RetainingAllocate(size) : std::malloc(size); }

void MergeDeallocate(void* block) {
    if (g_retaining) {
        RetainingDeallocate(block);
    } else {
        std::free(block);
    }
}

namespace {

struct Options {
    std::string Dragon;
    int Repetitions = 7;
    std::string Only;
    int Middle = -1;  // both
    bool CrtHeap = true;
    bool RetainedHeap = false;
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool has_value = k + 1 < argc;
        if (arg == "--dragon" && has_value) {
            options->Dragon = argv[++k];
        } else if (arg == "--reps" && has_value) {
            options->Repetitions = std::atoi(argv[++k]);
        } else if (arg == "--only" && has_value) {
            options->Only = argv[++k];
        } else if (arg == "--middle" && has_value) {
            options->Middle = std::atoi(argv[++k]);
        } else if (arg == "--heap" && has_value) {
            const std::string heap = argv[++k];
            options->CrtHeap = heap == "crt" || heap == "both";
            options->RetainedHeap = heap == "retained" || heap == "both";
            if (!options->CrtHeap && !options->RetainedHeap) {
                std::fprintf(stderr, "core32_bench: --heap crt|retained|both\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "core32_bench: unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    return options->Repetitions > 0;
}

// One workload: repetitions alternate the memcpy floor and the merges, so
// that a burst of load elsewhere on the machine touches all of them alike.
bool RunWorkload(const char* name, const Soup& soup, const Options& options) {
    std::printf("soup %s vertices=%zu faces=%zu input=%s\n", name, soup.Vertices.size(), soup.Faces.size(),
                Hex(SoupChecksum(soup)).c_str());
    std::fflush(stdout);

    WorkArrays work(soup);
    work.Restore(soup);
    const int n = int32_t(soup.Vertices.size());
    struct Setting {
        int Middle;
        bool Retained;
    };
    std::vector<Setting> settings;
    for (int m = 0; m <= 1; ++m) {
        if (options.Middle >= 0 && options.Middle != m) continue;
        if (options.CrtHeap) settings.push_back({m, false});
        if (options.RetainedHeap) settings.push_back({m, true});
    }

    std::vector<double> floor_ms;
    std::vector<std::vector<double>> merge_ms(settings.size());
    std::vector<MergeResult> results(settings.size());
    std::vector<uint64_t> checksums(settings.size(), 0);
    // One untimed warm-up merge per setting, then the timed repetitions.
    for (int rep = -1; rep < options.Repetitions; ++rep) {
        work.Restore(soup);
        const Clock::time_point b0 = Clock::now();
        work.Restore(soup);
        const Clock::time_point b1 = Clock::now();
        if (rep >= 0) floor_ms.push_back(Milliseconds(b0, b1));

        for (size_t s = 0; s < settings.size(); ++s) {
            if (settings[s].Retained) {
                g_retaining = true;
            } else {
                g_retaining = false;
            }
            work.Restore(soup);
            MergeResult result{};
            const Clock::time_point t0 = Clock::now();
            const MeshArrays arrays = {work.Vertices.data(), n, work.Faces.data(), int32_t(work.Faces.size()),
                                       work.Links.data(), int32_t(work.Links.size())};
            const bool ok = MergeNearPoints(arrays, MergeSettings{kDistance, settings[s].Middle},
                                            work.NewIndex.data(), work.Removed.data(), &result);
            const Clock::time_point t1 = Clock::now();
            if (!ok) {
                std::fprintf(stderr, "core32_bench: %s middle=%d: MergeNearPoints failed (allocation)\n", name,
                             settings[s].Middle);
                return false;
            }
            if (rep >= 0) merge_ms[s].push_back(Milliseconds(t0, t1));
            // The checksum reads every byte, slowly in the 32-bit build: taken
            // after the warm-up and after the last repetition only.
            if (rep == -1) {
                checksums[s] = OutputChecksum(work, result);
                results[s] = result;
            } else if (rep == options.Repetitions - 1 && OutputChecksum(work, result) != checksums[s]) {
                std::fprintf(stderr, "core32_bench: %s middle=%d: output differs between runs\n", name,
                             settings[s].Middle);
                return false;
            }
        }
    }

    std::printf("floor %s median_ms=%.3f min_ms=%.3f\n", name, Median(floor_ms), Minimum(floor_ms));
    g_retaining = false;
    for (size_t s = 0; s < settings.size(); ++s) {
        std::printf("merge %s middle=%d heap=%s median_ms=%.3f min_ms=%.3f removed=%d kept=%d links=%d checksum=%s\n",
                    name, settings[s].Middle, settings[s].Retained ? "retained" : "crt", Median(merge_ms[s]), Minimum(merge_ms[s]), results[s].RemovedCount,
                    results[s].VertexCount, results[s].LinkCount, Hex(checksums[s]).c_str());
    }
    std::fflush(stdout);
    return true;
}

bool Wanted(const Options& options, const char* name) { return options.Only.empty() || options.Only == name; }

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: core32_bench [--dragon FILE.ply] [--reps N] [--only NAME] [--middle 0|1] "
                     "[--retain-heap]\n");
        return 2;
    }
    std::vector<RetainedBlock> retained;
    g_retained = &retained;
    std::printf("build %s %d-bit grid=%s heap=%s reps=%d\n",
#ifdef _WIN32
                "win32",
#else
                "native",
#endif
                int(sizeof(void*) * 8), CORE32_VARIANT, options.CrtHeap ? (options.RetainedHeap ? "both" : "crt") : "retained",
                options.Repetitions);

    bool ok = true;
    if (Wanted(options, "heightfield_2.6M")) {
        // 658 x 658 squares: the soup of merge_bench's heightfield_2.6M.
        const Soup soup = MakeSoup(MakeHeightField(658), -1, kExtent, kJitter, 0x4E16F1E1Dull);
        ok = RunWorkload("heightfield_2.6M", soup, options) && ok;
    }
    if (Wanted(options, "dragon_2.6M")) {
        if (options.Dragon.empty()) {
            std::printf("skip dragon_2.6M no --dragon file\n");
        } else {
            Soup soup;
            {
                IndexedMesh mesh;
                std::string error;
                if (!LoadPly(options.Dragon, &mesh, &error)) {
                    std::fprintf(stderr, "core32_bench: %s\n", error.c_str());
                    return 1;
                }
                soup = MakeSoup(mesh, -1, kExtent, kJitter, 0xD7A6011ull);
            }
            ok = RunWorkload("dragon_2.6M", soup, options) && ok;
        }
    }
    g_retaining = false;
    for (RetainedBlock& b : retained) std::free(b.Memory);
    return ok ? 0 : 1;
}
