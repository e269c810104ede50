// The benchmark workloads, generated in one place for every harness that
// times the merge: merge_bench (native), core32_bench (native and 32-bit under
// Wine) and the STL files that scripts/bench-dll.sh hands to the real DLL.
// Every workload is a soup whose faces are consecutive vertex triples, so that
// a binary STL file carries it exactly (float32 corners, vertex 3t+c being
// corner c of facet t).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "soup.h"

/// What a workload is built from.
enum class WorkloadSource {
    Dragon,       ///< the full dragon mesh (dragon_vrip)
    DragonSmall,  ///< the dragon's second resolution (dragon_vrip_res2), 200k soup vertices
    Generated,    ///< no file needed
};

/// One workload: its name, the merge distance it is timed at, and what it
/// is made of. The table is kWorkloads below.
struct WorkloadInfo {
    const char* Name;
    float Distance;
    WorkloadSource Source;
    /// Part of the hostile-workload table (set against dragon_2.6M).
    bool Hostile;
    /// For a soup with a stray far vertex: the workload it was made from.
    const char* Base;
    /// Timed at a distance the dialog cannot give (it gives 0.1 or a whole
    /// number 1..500): only the core's harnesses run it, not the DLL's.
    bool CoreOnly = false;
    /// Timed only against the landed core (the ab/ rows): no merge/ row, no
    /// STL file unless named.
    bool AbOnly = false;
};

/// Every workload, in the order the harnesses run them.
extern const WorkloadInfo kWorkloads[];
extern const size_t kWorkloadCount;

/// The workload called name, or null.
const WorkloadInfo* FindWorkload(const std::string& name);

/// The mesh cache folder: $CNP_MESH_CACHE, else ${XDG_CACHE_HOME:-$HOME/.cache}
/// /connect-near-points (what scripts/fetch-meshes.sh fills).
std::string MeshCacheFolder();

/// The dragon's PLY file in cache for a dragon source: the .ply.gz when
/// compressed is set, else the plain .ply.
std::string DragonPath(const std::string& cache, WorkloadSource source, bool compressed);

/// Builds the soup of workload, reading the dragon from dragon_path when it
/// needs it. Deterministic: the same bytes on every platform. Returns false
/// with a message when the mesh cannot be read.
bool BuildWorkload(const WorkloadInfo& workload, const std::string& dragon_path, Soup* soup, std::string* error);

/// The scaling series: height fields of these many cells per side, from about
/// 10k to 3M soup vertices; the literal merge is run on the first
/// kScaleLiteralCount of them, up to 200k (about a minute together).
extern const int32_t kScaleCells[];
extern const size_t kScaleCellsCount;
constexpr size_t kScaleLiteralCount = 5;

/// A soup with the heights of MakeHeightField over cells x cells squares,
/// 6 * cells^2 vertices: the scaling series.
Soup MakeHeightFieldSoup(int32_t cells);

/// The best of copies warm memcpy passes of the three arrays of soup into
/// work (already allocated and written once), in seconds: the floor no
/// in-place merge of the same arrays can beat.
double BestCopySeconds(WorkArrays& work, const Soup& soup, int copies);
