// Counts the instructions one merge executes, for the current core and the
// landed one (bench/landed_core.cmake), under valgrind's callgrind:
//
//   valgrind --tool=callgrind --instr-atstart=no merge_instructions [NAME]
//
// (scripts/bench-instructions.sh runs it). Builds the soup of workload NAME
// (default dragon_2.6M) uninstrumented, then for each core and each Middle
// point setting restores the soup, zeroes the counters, merges and dumps them
// with the label CORE/middle:K, so that each dump holds exactly one merge.
// Outside valgrind the requests do nothing and the program only merges.
#include <cstdio>
#include <string>

#include <valgrind/callgrind.h>

#include "landed_merge.h"
#include "mesh_loader.h"
#include "near_point_merge.h"
#include "soup.h"
#include "workloads.h"

int main(int argc, char** argv) {
    // dragon_2.6M_exact_d0: the dragon's soup without jitter, at distance 0
    // (an exact-duplicate remap), as merge_bench's A/B has it.
    const std::string name = argc > 1 ? argv[1] : "dragon_2.6M";
    const bool exact = name == "dragon_2.6M_exact_d0";
    const WorkloadInfo* w = FindWorkload(exact ? "dragon_2.6M" : name.c_str());
    if (w == nullptr) {
        std::fprintf(stderr, "merge_instructions: no such workload\n");
        return 2;
    }
#ifdef CNP_HAVE_ZLIB
    const bool compressed = true;
#else
    const bool compressed = false;
#endif
    Soup soup;
    std::string error;
    const std::string path = DragonPath(MeshCacheFolder(), w->Source, compressed);
    IndexedMesh mesh;
    if (exact ? !LoadPly(path, &mesh, &error) : !BuildWorkload(*w, path, &soup, &error)) {
        std::fprintf(stderr, "merge_instructions: %s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    if (exact) {
        soup = MakeSoup(mesh, -1, 1000.0, 0.0, 0xD7A6011ull);
    }
    const float distance = exact ? 0.0f : w->Distance;
    WorkArrays work(soup);
    CALLGRIND_START_INSTRUMENTATION;
    for (int core = 0; core < 2; ++core) {
        for (int middle = 0; middle <= 1; ++middle) {
            work.Restore(soup);
            const MergeSettings settings{distance, middle};
            MergeResult result{};
            CALLGRIND_ZERO_STATS;
            const bool ok = core == 0 ? MergeNearPoints(work.Arrays(), settings, work.NewIndex.data(),
                                                        work.Removed.data(), &result)
                                      : LandedMergeNearPoints(work.Arrays(), settings, work.NewIndex.data(),
                                                              work.Removed.data(), &result);
            const std::string label = std::string(core == 0 ? "current" : "landed") + "/middle:" +
                                      std::to_string(middle);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
            if (!ok) {
                std::fprintf(stderr, "merge_instructions: %s failed\n", label.c_str());
                return 1;
            }
            std::printf("merge %s %s vertices=%zu kept=%d\n", name.c_str(), label.c_str(), soup.Vertices.size(),
                        result.VertexCount);
        }
    }
    return 0;
}
