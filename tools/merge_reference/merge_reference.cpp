// Native reference for the Windows build: merges every random_mesh case with
// the native merge core, as the module would after the dialog, and writes the
// arrays it would hand back.
#include <cstdio>
#include <vector>

#include "merge_settings.h"
#include "near_point_merge.h"
#include "random_mesh.h"

// Returns 2 for a wrong argument count, 1 when opening, merging or closing fails, and 0 otherwise.
// A failed merge ends the run at that case.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: merge_reference OUTPUT-FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    for (int32_t index = 0; index < random_mesh::kCaseCount; ++index) {
        random_mesh::Case c = random_mesh::MakeCase(index);
        const int32_t n = static_cast<int32_t>(c.Vertices.size());
        // MakeCase gives at least one vertex, so both arrays have at least one entry.
        std::vector<int32_t> new_index(c.Vertices.size());
        std::vector<int32_t> removed(c.Vertices.size());
        MergeResult result = {};
        // These pointers refer to the case's own vectors, and the merged records are read back
        // from the same storage below.
        const MeshArrays mesh = {c.Vertices.data(), n, c.Faces.data(), static_cast<int32_t>(c.Faces.size()),
                                 c.Links.data(), static_cast<int32_t>(c.Links.size())};
        const MergeSettings settings = {ParseDistanceText(c.DistanceText), c.MiddlePoint};
        if (!MergeNearPoints(mesh, settings, new_index.data(), removed.data(), &result)) {
            std::fprintf(stderr, "merge_reference: case %d: merge failed\n", index);
            return 1;
        }
        // The vertex and link counts come from the merge, the face count from the input. The
        // writes below use the same three numbers, so a reader can size each block from the
        // header.
        const random_mesh::ResultHeader header = {index, result.VertexCount, static_cast<int32_t>(c.Faces.size()),
                                                  result.LinkCount, result.RemovedCount};
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(c.Vertices.data(), sizeof(VertexRecord), static_cast<size_t>(result.VertexCount), out);
        std::fwrite(c.Faces.data(), sizeof(FaceRecord), c.Faces.size(), out);
        std::fwrite(c.Links.data(), sizeof(LinkRecord), static_cast<size_t>(result.LinkCount), out);
    }
    // Closing flushes buffered output, so a late write error can still show up here.
    return std::fclose(out) == 0 ? 0 : 1;
}
