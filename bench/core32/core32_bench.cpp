// Times the merge core on the 2.6M-vertex soups of merge_bench, as a plain
// program that builds the same way natively (64-bit) and for 32-bit Windows
// (MinGW, run under Wine), so that the two builds can be compared on the same
// input. Every repetition restores the soup, merges it and is timed with
// steady_clock; the medians are reported with a memcpy pass over the three
// arrays as the floor. A checksum (FNV-1a) of everything the merge writes lets
// the caller check that both builds compute the same bytes.
//
//   core32_bench [--cache DIR] [--reps N] [--only NAME[,NAME...]] [--middle 0|1]
//                [--heap crt|retained|both] [--scale] [--ab] [--json FILE]
//
// The workloads are those of bench/workloads.cpp, by default heightfield_2.6M
// and dragon_2.6M; --only names others (or "hostile": the dragon soups of
// 2.6M, 50k and 500k vertices and the hostile table). --cache is the mesh
// cache of scripts/fetch-meshes.sh (the plain .ply files); without it the
// default folder is used. --scale runs the
// height-field scaling series with the default setting instead. --heap
// retained routes the merge's allocations through a cache that keeps freed
// blocks for the next run, instead of the C runtime's malloc (which may hand
// large blocks back to the system each time); --heap both alternates the two
// within every repetition. --json writes the medians in the layout of Google
// Benchmark's JSON output (merge/NAME/middle:K, memcpy_floor/NAME, or the
// scale_ names), for bench/summarize.py and bench/plot_scaling.py. --ab times
// the current core against the landed one (bench/landed_core.cmake) instead,
// alternating them merge by merge on the same soup, by default on the dragon
// soups of 100k, 2.6M and 10.5M vertices and the unjittered one at distance 0.
//
// Output, one record per line, for scripts/bench-core32.sh:
//   soup NAME vertices=N faces=M input=HEX
//   floor NAME median_ms=X min_ms=X        (the best of 5 warm copies)
//   merge NAME middle=K heap=H median_ms=X min_ms=Y removed=R kept=V links=L checksum=HEX
//   ab NAME middle=K current_ms=X landed_ms=Y ratio=R same=0|1 checksum=HEX   (with --ab)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef CNP_HAVE_LANDED_CORE
#include "landed_merge.h"
#endif
#include "merge_allocator.h"
#include "mesh_loader.h"
#include "near_point_merge.h"
#include "soup.h"
#include "workloads.h"

namespace {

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
    std::string Cache;
    int Repetitions = 7;
    std::string Only;
    int Middle = -1;  // both
    bool CrtHeap = true;
    bool RetainedHeap = false;
    bool Scale = false;
    bool Ab = false;
    std::string Json;
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool has_value = k + 1 < argc;
        if (arg == "--cache" && has_value) {
            options->Cache = argv[++k];
        } else if (arg == "--scale") {
            options->Scale = true;
        } else if (arg == "--ab") {
            options->Ab = true;
        } else if (arg == "--json" && has_value) {
            options->Json = argv[++k];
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

// What a run writes to --json: one entry per benchmark, named as merge_bench
// names it.
struct JsonEntry {
    std::string Name;
    double Milliseconds;
    size_t Vertices;
    float Distance;
    bool Hostile;
    bool Stray;
};
std::vector<JsonEntry> g_json;

// One soup to time: its names in the output and its distance.
struct Job {
    std::string Name;
    std::string FloorName;   // memcpy_floor/NAME or scale_floor/NAME
    std::string MergeName;   // merge/NAME or scale_merge/NAME
    float Distance;
    bool Hostile;
    bool Stray;
};

// One workload: the memcpy floor (best of 5 warm copies), one untimed
// warm-up merge per setting, then the timed repetitions, the settings
// alternating so that a burst of load elsewhere on the machine touches all of
// them alike.
bool RunWorkload(const Job& job, const Soup& soup, const Options& options) {
    const char* name = job.Name.c_str();
    std::printf("soup %s vertices=%zu faces=%zu input=%s\n", name, soup.Vertices.size(), soup.Faces.size(),
                Hex(SoupChecksum(soup)).c_str());
    std::fflush(stdout);

    WorkArrays work(soup);
    const double floor_ms = BestCopySeconds(work, soup, 5) * 1e3;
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

    std::vector<std::vector<double>> merge_ms(settings.size());
    std::vector<MergeResult> results(settings.size());
    std::vector<uint64_t> checksums(settings.size(), 0);
    for (int rep = -1; rep < options.Repetitions; ++rep) {
        for (size_t s = 0; s < settings.size(); ++s) {
            g_retaining = settings[s].Retained;
            work.Restore(soup);
            MergeResult result{};
            const Clock::time_point t0 = Clock::now();
            const bool ok = MergeNearPoints(work.Arrays(), MergeSettings{job.Distance, settings[s].Middle},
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

    std::printf("floor %s median_ms=%.3f min_ms=%.3f\n", name, floor_ms, floor_ms);
    g_json.push_back({job.FloorName, floor_ms, soup.Vertices.size(), job.Distance, job.Hostile, job.Stray});
    g_retaining = false;
    for (size_t s = 0; s < settings.size(); ++s) {
        std::printf("merge %s middle=%d heap=%s median_ms=%.3f min_ms=%.3f removed=%d kept=%d links=%d checksum=%s\n",
                    name, settings[s].Middle, settings[s].Retained ? "retained" : "crt", Median(merge_ms[s]),
                    Minimum(merge_ms[s]), results[s].RemovedCount, results[s].VertexCount, results[s].LinkCount,
                    Hex(checksums[s]).c_str());
        if (!settings[s].Retained) {
            g_json.push_back({job.MergeName + "/middle:" + std::to_string(settings[s].Middle), Median(merge_ms[s]),
                              soup.Vertices.size(), job.Distance, job.Hostile, job.Stray});
        }
    }
    std::fflush(stdout);
    return true;
}

#ifdef CNP_HAVE_LANDED_CORE
// The current core against the landed one on soup: a warm-up merge of each,
// then options.Repetitions of each, alternating which goes first; every
// output is compared with the other core's.
bool RunAb(const std::string& name, float distance, const Soup& soup, const Options& options) {
    WorkArrays current(soup);
    WorkArrays landed(soup);
    // At distance 0 the setting changes nothing: one run.
    for (int m = 0; m <= (distance > 0.0f ? 1 : 0); ++m) {
        if (options.Middle >= 0 && options.Middle != m) continue;
        const MergeSettings settings{distance, m};
        std::vector<double> current_ms, landed_ms;
        MergeResult current_result{}, landed_result{};
        bool same = true;
        for (int rep = -1; rep < options.Repetitions; ++rep) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool run_current = (turn == 0) == (rep % 2 == 0);
                WorkArrays& work = run_current ? current : landed;
                work.Restore(soup);
                const Clock::time_point t0 = Clock::now();
                const bool ok = run_current ? MergeNearPoints(work.Arrays(), settings, work.NewIndex.data(),
                                                              work.Removed.data(), &current_result)
                                            : LandedMergeNearPoints(work.Arrays(), settings, work.NewIndex.data(),
                                                                    work.Removed.data(), &landed_result);
                const Clock::time_point t1 = Clock::now();
                if (!ok) {
                    std::fprintf(stderr, "core32_bench: %s middle=%d: a merge failed (allocation)\n", name.c_str(), m);
                    return false;
                }
                if (rep >= 0) (run_current ? current_ms : landed_ms).push_back(Milliseconds(t0, t1));
            }
            // Every byte compared, slowly in the 32-bit build: after the
            // warm-up and the last repetition only.
            if (rep == -1 || rep == options.Repetitions - 1) {
                same = same && SameMergeOutput(current, current_result, landed, landed_result);
            }
        }
        std::printf("ab %s middle=%d current_ms=%.3f landed_ms=%.3f ratio=%.4f same=%d checksum=%s\n", name.c_str(), m,
                    Median(current_ms), Median(landed_ms), Median(current_ms) / Median(landed_ms), same ? 1 : 0,
                    Hex(OutputChecksum(current, current_result)).c_str());
        std::fflush(stdout);
        if (!same) {
            std::fprintf(stderr, "core32_bench: %s middle=%d: the cores' outputs differ\n", name.c_str(), m);
            return false;
        }
    }
    return true;
}
#endif

bool WriteJson(const std::string& path, const char* build) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "{\n  \"context\": {\"build\": \"%s\"},\n  \"benchmarks\": [\n", build);
    for (size_t k = 0; k < g_json.size(); ++k) {
        const JsonEntry& e = g_json[k];
        std::fprintf(f,
                     "    {\"name\": \"%s\", \"run_type\": \"iteration\", \"real_time\": %.6f, \"time_unit\": \"ms\", "
                     "\"vertices\": %zu, \"distance\": %.9g, \"hostile\": %d, \"stray\": %d}%s\n",
                     e.Name.c_str(), e.Milliseconds, e.Vertices, double(e.Distance), e.Hostile ? 1 : 0,
                     e.Stray ? 1 : 0, k + 1 < g_json.size() ? "," : "");
    }
    std::fprintf(f, "  ]\n}\n");
    return std::fclose(f) == 0;
}

// The workloads --only names: a comma-separated list, where "hostile" stands
// for the dragon soups of 2.6M, 50k and 500k vertices and every workload of
// the hostile table.
std::vector<const WorkloadInfo*> WantedWorkloads(const std::string& only, bool* ok) {
    std::vector<const WorkloadInfo*> wanted;
    const std::string list = only.empty() ? "heightfield_2.6M,dragon_2.6M" : only;
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(begin, end - begin);
        if (name == "hostile") {
            // The soups the table sets the hostile rows against: the 2.6M
            // one, and the 50k and 500k ones for the random-order rows.
            for (const char* soup : {"dragon_2.6M", "dragon_50k", "dragon_500k"}) wanted.push_back(FindWorkload(soup));
            for (size_t k = 0; k < kWorkloadCount; ++k) {
                if (kWorkloads[k].Hostile) wanted.push_back(&kWorkloads[k]);
            }
        } else if (const WorkloadInfo* w = FindWorkload(name)) {
            wanted.push_back(w);
        } else {
            std::fprintf(stderr, "core32_bench: no workload %s\n", name.c_str());
            *ok = false;
        }
        begin = end + 1;
    }
    return wanted;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: core32_bench [--cache DIR] [--reps N] [--only NAME[,NAME...]] [--middle 0|1] "
                     "[--heap crt|retained|both] [--scale] [--ab] [--json FILE]\n");
        return 2;
    }
#ifdef _WIN32
    const char* build = "win32";
#else
    const char* build = "native";
#endif
    std::vector<RetainedBlock> retained;
    g_retained = &retained;
    std::printf("build %s %d-bit heap=%s reps=%d\n", build, int(sizeof(void*) * 8),
                options.CrtHeap ? (options.RetainedHeap ? "both" : "crt") : "retained", options.Repetitions);

    bool ok = true;
    if (options.Scale) {
        for (size_t k = 0; k < kScaleCellsCount; ++k) {
            const Soup soup = MakeHeightFieldSoup(kScaleCells[k]);
            const std::string name = "heightfield_" + std::to_string(soup.Vertices.size());
            ok = RunWorkload({name, "scale_floor/" + name, "scale_merge/" + name, 0.1f, false, false}, soup,
                             options) &&
                 ok;
        }
    } else {
        const std::string cache = options.Cache.empty() ? MeshCacheFolder() : options.Cache;
#ifndef CNP_HAVE_LANDED_CORE
        if (options.Ab) {
            std::fprintf(stderr, "core32_bench: built without the landed core: no --ab\n");
            return 1;
        }
#endif
        // The A/B soups by default; the 10.5M one before the 2.6M soup, which
        // the workloads keep once built, so that the two never share the
        // 32-bit address space.
        const char* ab_soups = "dragon_100k,dragon_10.5M,dragon_2.6M,dragon_2.6M_exact_d0";
        for (const WorkloadInfo* w : WantedWorkloads(options.Ab && options.Only.empty() ? ab_soups : options.Only, &ok)) {
            Soup soup;
            std::string error;
            if (!BuildWorkload(*w, DragonPath(cache, w->Source, false), &soup, &error)) {
                std::printf("skip %s %s\n", w->Name, error.c_str());
                continue;
            }
            const std::string name = w->Name;
#ifdef CNP_HAVE_LANDED_CORE
            if (options.Ab) {
                std::printf("soup %s vertices=%zu faces=%zu input=%s\n", w->Name, soup.Vertices.size(), soup.Faces.size(),
                            Hex(SoupChecksum(soup)).c_str());
                ok = RunAb(name, w->Distance, soup, options) && ok;
                continue;
            }
#endif
            ok = RunWorkload({name, "memcpy_floor/" + name, "merge/" + name, w->Distance, w->Hostile,
                              w->Base != nullptr},
                             soup, options) &&
                 ok;
        }
    }
    g_retaining = false;
    for (RetainedBlock& b : retained) std::free(b.Memory);
    if (!options.Json.empty() && !WriteJson(options.Json, build)) {
        std::fprintf(stderr, "core32_bench: cannot write %s\n", options.Json.c_str());
        return 1;
    }
    return ok ? 0 : 1;
}
