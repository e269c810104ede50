/*
 * Each runner copies the input, lets one merge rewrite the copy in place, and returns it trimmed
 * to the reported counts along with the index map and removal flags.
 */
#include "mesh_fixture.h"

#include <stdexcept>

#include "literal_merge.h"

namespace {

MergeOutcome Finish(TestMesh mesh, const MergeResult& result, std::vector<int32_t> new_index,
                    std::vector<int32_t> removed) {
    // Cuts off the tail left behind by compaction. Faces keep their length because a merge only
    // rewrites them. A negative count would become a huge size here.
    mesh.Vertices.resize(size_t(result.VertexCount));
    mesh.Links.resize(size_t(result.LinkCount));
    return MergeOutcome{std::move(mesh), result, std::move(new_index), std::move(removed)};
}

}  // namespace

MergeOutcome RunFastMerge(const TestMesh& input, const MergeSettings& settings) {
    TestMesh mesh = input;
    const size_t n = mesh.Vertices.size();
    // The value -7 is neither an index nor a removal flag, so entries the merge leaves unwritten
    // stand out in comparisons.
    std::vector<int32_t> new_index(n, -7), removed(n, -7);
    MergeResult result{-1, -1, -1};
    if (!MergeNearPoints(Arrays(mesh), settings, new_index.data(), removed.data(), &result)) {
        throw std::runtime_error("MergeNearPoints failed");
    }
    return Finish(std::move(mesh), result, std::move(new_index), std::move(removed));
}

MergeOutcome RunLiteralMerge(const TestMesh& input, const MergeSettings& settings) {
    TestMesh mesh = input;
    const size_t n = mesh.Vertices.size();
    std::vector<int32_t> new_index(n, -7), removed(n, -7);
    const MergeResult result =
        LiteralMergeNearPoints(Arrays(mesh), settings, new_index.data(), removed.data());
    return Finish(std::move(mesh), result, std::move(new_index), std::move(removed));
}
