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
#include "near_point_merge.h"
#include "soup.h"
#include "workloads.h"

int main(int argc, char** argv) {
    const WorkloadInfo* w = FindWorkload(argc > 1 ? argv[1] : "dragon_2.6M");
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
    if (!BuildWorkload(*w, DragonPath(MeshCacheFolder(), w->Source, compressed), &soup, &error)) {
        std::fprintf(stderr, "merge_instructions: %s: %s\n", w->Name, error.c_str());
        return 1;
    }
    WorkArrays work(soup);
    CALLGRIND_START_INSTRUMENTATION;
    for (int core = 0; core < 2; ++core) {
        for (int middle = 0; middle <= 1; ++middle) {
            work.Restore(soup);
            const MergeSettings settings{w->Distance, middle};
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
            std::printf("merge %s %s vertices=%zu kept=%d\n", w->Name, label.c_str(), soup.Vertices.size(),
                        result.VertexCount);
        }
    }
    return 0;
}
