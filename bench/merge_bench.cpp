// Benchmarks of the near-point merge on triangle soups, all selected: the
// production merge with and without midpoints on every workload of
// workloads.h (the ordinary soups and the hostile ones), the literal quadratic
// algorithm where it is feasible, and the warm memcpy floor of the same three
// arrays (the best of 5 copies) that no in-place merge can beat. The scale/
// series times one soup shape from 10k to 3M vertices for docs/scaling.png.
//
// The dragon meshes come from the mesh cache that scripts/fetch-meshes.sh
// fills; a missing file skips its workloads with a message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef CNP_HAVE_LANDED_CORE
#include "landed_merge.h"
#endif
#include "literal_merge.h"
#include "mesh_loader.h"
#include "near_point_merge.h"
#include "soup.h"
#include "workloads.h"

namespace {

// What a benchmark merges: a soup built on first use, and its distance.
struct Source {
    std::string Name;
    float Distance;
    std::function<bool(Soup*, std::string*)> Build;
    bool Hostile = false;  // in the hostile-workload table
    bool Stray = false;    // dragon_2.6M with a stray far point
};

// The soup of the source used last. Benchmarks of one source run one after
// another, so one soup at a time is kept: the 2.6M soups take 140 MB each.
struct LoadedSoup {
    std::string Name;
    bool Ok = false;
    std::string Error;
    Soup Pristine;
};

const LoadedSoup& GetSoup(const Source& source) {
    static LoadedSoup slot;
    if (slot.Name != source.Name) {
        slot = LoadedSoup{};
        slot.Name = source.Name;
        slot.Ok = source.Build(&slot.Pristine, &slot.Error);
        if (slot.Ok && slot.Pristine.Vertices.size() > size_t(INT32_MAX)) {
            slot.Ok = false;
            slot.Error = "soup too large";
        }
        if (slot.Ok) {
            std::fprintf(stderr, "merge_bench: %s: %zu vertices, %zu faces\n", source.Name.c_str(),
                         slot.Pristine.Vertices.size(), slot.Pristine.Faces.size());
        }
    }
    return slot;
}

// The source's soup, or null after marking the benchmark skipped when its
// mesh is not available (not fetched, or unreadable).
const Soup* SoupOrSkip(benchmark::State& state, const Source& source) {
    const LoadedSoup& loaded = GetSoup(source);
    if (!loaded.Ok) {
        state.SkipWithError(("mesh unavailable: " + loaded.Error).c_str());
        return nullptr;
    }
    return &loaded.Pristine;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point begin, Clock::time_point end) {
    return std::chrono::duration<double>(end - begin).count();
}

void SetResultCounters(benchmark::State& state, const Source& source, const Soup& soup, const MergeResult& result) {
    state.counters["vertices"] = double(soup.Vertices.size());
    state.counters["distance"] = double(source.Distance);
    state.counters["hostile"] = source.Hostile ? 1.0 : 0.0;
    state.counters["stray"] = source.Stray ? 1.0 : 0.0;
    state.counters["source_points"] = double(soup.SourcePoints);
    state.counters["removed"] = double(result.RemovedCount);
    state.counters["kept"] = double(result.VertexCount);
    state.counters["links_kept"] = double(result.LinkCount);
}

bool RunFast(WorkArrays& work, float distance, int32_t middle_point, MergeResult* result) {
    return MergeNearPoints(work.Arrays(), MergeSettings{distance, middle_point}, work.NewIndex.data(),
                           work.Removed.data(), result);
}

void BenchFast(benchmark::State& state, const Source* source, int32_t middle_point) {
    const Soup* pristine = SoupOrSkip(state, *source);
    if (pristine == nullptr) {
        return;
    }
    const Soup& soup = *pristine;
    WorkArrays work(soup);
    MergeResult result{};
    for (auto _ : state) {
        work.Restore(soup);
        const Clock::time_point begin = Clock::now();
        const bool ok = RunFast(work, source->Distance, middle_point, &result);
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
        if (!ok) {
            state.SkipWithError("MergeNearPoints failed (allocation)");
            break;
        }
        state.SetIterationTime(Seconds(begin, end));
    }
    SetResultCounters(state, *source, soup, result);
}

bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// One run of the quadratic algorithm; its output is then checked byte for
// byte against the production merge on the same input.
void BenchLiteral(benchmark::State& state, const Source* source, int32_t middle_point) {
    const Soup* pristine = SoupOrSkip(state, *source);
    if (pristine == nullptr) {
        return;
    }
    const Soup& soup = *pristine;
    const MergeSettings settings{source->Distance, middle_point};
    WorkArrays work(soup);
    MergeResult result{};
    for (auto _ : state) {
        work.Restore(soup);
        const Clock::time_point begin = Clock::now();
        result = LiteralMergeNearPoints(work.Arrays(), settings, work.NewIndex.data(), work.Removed.data());
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(begin, end));
    }
    SetResultCounters(state, *source, soup, result);

    WorkArrays fast(soup);
    MergeResult fast_result{};
    const bool same = RunFast(fast, source->Distance, middle_point, &fast_result) &&
                      fast_result.VertexCount == result.VertexCount && fast_result.LinkCount == result.LinkCount &&
                      fast_result.RemovedCount == result.RemovedCount &&
                      SameBytes(fast.Vertices.data(), work.Vertices.data(),
                                size_t(result.VertexCount) * sizeof(VertexRecord)) &&
                      SameBytes(fast.Faces.data(), work.Faces.data(), soup.Faces.size() * sizeof(FaceRecord)) &&
                      SameBytes(fast.Links.data(), work.Links.data(),
                                size_t(result.LinkCount) * sizeof(LinkRecord)) &&
                      fast.NewIndex == work.NewIndex && fast.Removed == work.Removed;
    state.counters["fast_removed"] = double(fast_result.RemovedCount);
    state.counters["same_as_fast"] = same ? 1.0 : 0.0;
    if (!same) {
        std::fprintf(stderr, "merge_bench: %s middle:%d: fast merge differs from the literal algorithm\n",
                     source->Name.c_str(), middle_point);
    }
}

// The floor: the best of 5 warm memcpy passes over the three arrays into
// buffers that are already allocated and written, as every harness takes it.
void BenchMemcpyFloor(benchmark::State& state, const Source* source) {
    const Soup* pristine = SoupOrSkip(state, *source);
    if (pristine == nullptr) {
        return;
    }
    const Soup& soup = *pristine;
    WorkArrays work(soup);
    for (auto _ : state) {
        const double best = BestCopySeconds(work, soup, 5);
        benchmark::ClobberMemory();
        state.SetIterationTime(best);
    }
    state.counters["vertices"] = double(soup.Vertices.size());
    state.counters["bytes"] = double(soup.Vertices.size() * sizeof(VertexRecord) +
                                     soup.Faces.size() * sizeof(FaceRecord) +
                                     soup.Links.size() * sizeof(LinkRecord));
}

#ifdef CNP_HAVE_LANDED_CORE
double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// A/B: the current core against the landed one (landed_merge.h) on the same
// soup in this process, AbRounds() merges each, alternating which goes first.
// The reported time is the current core's median; the counters hold both
// medians, their ratio and whether every output was the same bytes.
// CNP_AB_ROUNDS in the environment sets another count.
int AbRounds() {
    const char* text = std::getenv("CNP_AB_ROUNDS");
    const int rounds = text != nullptr ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 7;
}

void BenchAb(benchmark::State& state, const Source* source, int32_t middle_point) {
    const Soup* pristine = SoupOrSkip(state, *source);
    if (pristine == nullptr) {
        return;
    }
    const Soup& soup = *pristine;
    const MergeSettings settings{source->Distance, middle_point};
    WorkArrays current(soup);
    WorkArrays landed(soup);
    MergeResult current_result{};
    MergeResult landed_result{};
    for (auto _ : state) {
        std::vector<double> current_s, landed_s;
        bool same = true;
        const int rounds = AbRounds();
        for (int round = -1; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool run_current = (turn == 0) == (round % 2 == 0);
                WorkArrays& work = run_current ? current : landed;
                work.Restore(soup);
                const Clock::time_point begin = Clock::now();
                const bool ok = run_current ? MergeNearPoints(work.Arrays(), settings, work.NewIndex.data(),
                                                              work.Removed.data(), &current_result)
                                            : LandedMergeNearPoints(work.Arrays(), settings, work.NewIndex.data(),
                                                                    work.Removed.data(), &landed_result);
                const Clock::time_point end = Clock::now();
                if (!ok) {
                    state.SkipWithError("a merge failed (allocation)");
                    return;
                }
                if (round >= 0) (run_current ? current_s : landed_s).push_back(Seconds(begin, end));
            }
            same = same && SameMergeOutput(current, current_result, landed, landed_result);
        }
        state.SetIterationTime(MedianOf(current_s));
        state.counters["current_ms"] = MedianOf(current_s) * 1e3;
        state.counters["landed_ms"] = MedianOf(landed_s) * 1e3;
        state.counters["ratio"] = MedianOf(current_s) / MedianOf(landed_s);
        state.counters["same"] = same ? 1.0 : 0.0;
        if (!same) {
            std::fprintf(stderr, "merge_bench: %s middle:%d: the current core's output differs from the landed one's\n",
                         source->Name.c_str(), middle_point);
        }
    }
    SetResultCounters(state, *source, soup, current_result);
}
#endif


// Heap-held so that the benchmarks can keep pointers to them.
std::vector<std::unique_ptr<Source>>& Sources() {
    static std::vector<std::unique_ptr<Source>> sources;
    return sources;
}

const Source* AddSource(std::string name, float distance, std::function<bool(Soup*, std::string*)> build,
                        bool hostile = false, bool stray = false) {
    Sources().push_back(std::make_unique<Source>(Source{std::move(name), distance, std::move(build), hostile, stray}));
    return Sources().back().get();
}

benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b) {
    return b->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Once, never repeated: the floor is already a best of 5, the literal
// algorithm quadratic.
benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* b) {
    return Timed(b)->Iterations(1)->Repetitions(1);
}

void RegisterFloorAndMerges(const std::string& floor_name, const std::string& merge_name, const Source* source,
                            int32_t first_middle) {
    Once(benchmark::RegisterBenchmark(floor_name.c_str(), BenchMemcpyFloor, source));
    for (int32_t middle = first_middle; middle <= 1; ++middle) {
        Timed(benchmark::RegisterBenchmark((merge_name + "/middle:" + std::to_string(middle)).c_str(), BenchFast,
                                           source, middle));
    }
}

void RegisterAll() {
    const std::string cache = MeshCacheFolder();
#ifdef CNP_HAVE_ZLIB
    const bool compressed = true;
#else
    const bool compressed = false;
#endif
    for (size_t k = 0; k < kWorkloadCount; ++k) {
        const WorkloadInfo& w = kWorkloads[k];
        const std::string path = DragonPath(cache, w.Source, compressed);
        const Source* source =
            AddSource(w.Name, w.Distance, [&w, path](Soup* soup, std::string* error) {
                return BuildWorkload(w, path, soup, error);
            }, w.Hostile, w.Base != nullptr);
        const std::string name = w.Name;
        if (!w.AbOnly) RegisterFloorAndMerges("memcpy_floor/" + name, "merge/" + name, source, 0);
#ifdef CNP_HAVE_LANDED_CORE
        // The soups for scripts/bench.sh --ab, the hostile rows when asked for
        // by name (--benchmark_filter=^ab/shell_); at distance 0 the setting
        // changes nothing.
        if (name == "dragon_2.6M" || w.Hostile || w.AbOnly) {
            for (int32_t middle = 0; middle <= (w.AbOnly && w.Distance == 0.0f ? 0 : 1); ++middle) {
                Once(benchmark::RegisterBenchmark(("ab/" + name + "/middle:" + std::to_string(middle)).c_str(), BenchAb,
                                                  source, middle));
            }
        }
#endif
        // Quadratic: about a minute each at 200k, so a single run; on the
        // generated soup only the default setting.
        const bool dragon = w.Source == WorkloadSource::DragonSmall;
        if (name == "heightfield_200k" || dragon) {
            for (int32_t middle = dragon ? 0 : 1; middle <= 1; ++middle) {
                Once(benchmark::RegisterBenchmark(("literal_once/" + name + "/middle:" + std::to_string(middle)).c_str(),
                                                  BenchLiteral, source, middle));
            }
        }
    }

    // The scaling series: height-field soups of 6 * cells^2 vertices, with
    // the default setting.
    for (size_t k = 0; k < kScaleCellsCount; ++k) {
        const int32_t cells = kScaleCells[k];
        const std::string name = "heightfield_" + std::to_string(6 * cells * cells);
        const Source* source =
            AddSource(name, 0.1f, [cells](Soup* soup, std::string*) { *soup = MakeHeightFieldSoup(cells); return true; });
        RegisterFloorAndMerges("scale_floor/" + name, "scale_merge/" + name, source, 1);
        if (k < kScaleLiteralCount) {
            Once(benchmark::RegisterBenchmark(("scale_literal/" + name + "/middle:1").c_str(), BenchLiteral, source, 1));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
