// libFuzzer target for the mesh formats readers and writers (built by hand,
// not part of the test command):
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Iformats \
//     -I<folder holding tiny_obj_loader.h> tests/formats/fuzz_mesh_formats.cpp formats/*.cpp -o fuzz_formats
// Every input must be read or refused without a fault; whatever is read
// must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes, so that the sanitizer sees a read past them.
    const std::vector<uint8_t> bytes(data, data + size);
    for (const MeshFamily family : {MeshFamily::Stl, MeshFamily::Obj, MeshFamily::Ply, MeshFamily::Unknown}) {
        MeshFile mesh;
        std::string error;
        if (!ReadMesh(bytes.data(), bytes.size(), family, "fuzz", &mesh, &error, nullptr)) {
            if (error.empty()) {
                std::abort();
            }
            continue;
        }
        std::string out;
        if (!WriteMesh(mesh, nullptr, MeshFormat::Unknown, &out, &error, nullptr)) {
            std::abort();
        }
        MeshFile back;
        if (!ReadMesh(out.data(), out.size(), MeshFamilyOf(mesh.Format), "fuzz-back", &back, &error, nullptr) ||
            back.TriangleCount() != mesh.TriangleCount()) {
            std::abort();
        }
        // A weld that joins everything into the first vertex and drops every
        // other triangle.
        if (mesh.VertexCount() > 0) {
            const int32_t source = 0;
            std::vector<int32_t> corners(mesh.Triangles.size(), 0);
            std::vector<uint8_t> keep(mesh.TriangleCount());
            for (size_t t = 0; t < keep.size(); ++t) {
                keep[t] = uint8_t(t % 2);
            }
            const std::vector<int32_t> loose(mesh.LooseCorners.size(), 0);
            const MeshWeld weld{1, &source, mesh.Positions.data(), corners.data(), keep.data(), loose.data()};
            for (const MeshFormat target : {MeshFormat::Unknown, MeshFormat::StlAscii, MeshFormat::Obj,
                                            MeshFormat::PlyBinaryLittleEndian}) {
                if (!WriteMesh(mesh, &weld, target, &out, &error, nullptr)) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
