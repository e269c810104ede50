// Reading and writing large binary STL and PLY meshes in memory: the
// formats' share of a weld run on a 2.6M-vertex file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh_formats.h"

namespace {

constexpr size_t kGrid = 1141;  // 1141^2 ~ 1.3M vertices, 2.6M triangles

template <typename T>
void Put(std::string* out, T value) {
    // The bytes are copied in the machine's own order, which matches the little-endian formats
    // only on a little-endian machine. The argument's type sets how many bytes go out, so callers
    // cast: uint16_t(0) gives two, a plain 0 would give four.
    const size_t at = out->size();
    out->resize(at + sizeof value);
    std::memcpy(&(*out)[at], &value, sizeof value);
}

float Height(size_t i, size_t j) { return float(std::sin(0.01 * double(i)) * std::cos(0.013 * double(j))); }

// A height field as a soup: 2.6M corners per 866,667 triangles.
const std::string& SoupStl() {
    // The lambda runs on the first call only, so the read and write benchmarks share one string
    // and repeated runs do not build it again.
    static const std::string bytes = [] {
        const size_t triangles = 2600000 / 3;
        // Blanks fill the 80-byte header. A text STL starts with "solid", so these bytes do not
        // look like one.
        std::string out(80, ' ');
        Put(&out, uint32_t(triangles));
        // 80 header bytes, 4 for the count and 50 a triangle (twelve floats and a two-byte
        // attribute field). For 866,666 triangles that is 43,333,384 bytes, reserved at once so
        // that appending does not reallocate.
        out.reserve(84 + 50 * triangles);
        for (size_t t = 0; t < triangles; ++t) {
            // Each grid cell gets one triangle: number 1139 ends row 0, and number 1140 starts row
            // 1 at i = 0, j = 1.
            const size_t i = t % (kGrid - 1), j = t / (kGrid - 1);
            const float corners[9] = {float(i), float(j), Height(i, j), float(i + 1), float(j), Height(i + 1, j),
                                      float(i), float(j + 1), Height(i, j + 1)};
            for (int c = 0; c < 3; ++c) {
                Put(&out, 0.0f);
            }
            for (const float v : corners) {
                Put(&out, v);
            }
            Put(&out, uint16_t(0));
        }
        return out;
    }();
    return bytes;
}

// 2.6M vertices with colours, and the triangles between them.
const std::string& GridPly() {
    static const std::string bytes = [] {
        const size_t columns = 1613;  // 1613^2 ~ 2.6M
        const size_t n = columns * columns;
        const size_t faces = 2 * (columns - 1) * (columns - 1);
        std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n) +
                          "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                          "property uchar green\nproperty uchar blue\nelement face " + std::to_string(faces) +
                          "\nproperty list uchar int vertex_indices\nend_header\n";
        // A vertex takes 15 bytes (three floats, three colour bytes) and a face 13 (a count byte,
        // three 4-byte indices).
        out.reserve(out.size() + 15 * n + 13 * faces);
        for (size_t v = 0; v < n; ++v) {
            const size_t i = v % columns, j = v / columns;
            Put(&out, float(i));
            Put(&out, float(j));
            Put(&out, Height(i, j));
            Put(&out, uint8_t(i));
            Put(&out, uint8_t(j));
            Put(&out, uint8_t(7));
        }
        for (size_t j = 0; j + 1 < columns; ++j) {
            for (size_t i = 0; i + 1 < columns; ++i) {
                // The cast matters to Put, which would write eight bytes for a size_t. In the
                // first cell a = 0 and c = 1613, giving (0, 1, 1614) and (0, 1614, 1613), which
                // share a diagonal.
                const auto a = int32_t(j * columns + i);
                const auto c = int32_t(a + int32_t(columns));
                Put(&out, uint8_t(3));
                Put(&out, a);
                Put(&out, a + 1);
                Put(&out, c + 1);
                Put(&out, uint8_t(3));
                Put(&out, a);
                Put(&out, c + 1);
                Put(&out, c);
            }
        }
        return out;
    }();
    return bytes;
}

void Read(benchmark::State& state, const std::string& bytes, MeshFamily family) {
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        // The mesh is new on each pass, so its allocation and release count in the measured time.
        MeshFile mesh;
        std::string error;
        if (!ReadMesh(bytes.data(), bytes.size(), family, "bench", &mesh, &error, nullptr)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(mesh.Positions.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The mesh is parsed once, before timing starts. Each pass must give as many bytes as the input
// had, so a write that is cut short or comes out in another layout ends the run instead of
// reporting a speed.
void Write(benchmark::State& state, const std::string& bytes, MeshFamily family) {
    MeshFile mesh;
    std::string error;
    if (!ReadMesh(bytes.data(), bytes.size(), family, "bench", &mesh, &error, nullptr)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string out;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        if (!WriteMesh(mesh, nullptr, MeshFormat::Unknown, &out, &error, nullptr) || out.size() != bytes.size()) {
            state.SkipWithError("write failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ReadBinaryStl2600k(benchmark::State& state) { Read(state, SoupStl(), MeshFamily::Stl); }
void BM_WriteBinaryStl2600k(benchmark::State& state) { Write(state, SoupStl(), MeshFamily::Stl); }
void BM_ReadBinaryPly2600k(benchmark::State& state) { Read(state, GridPly(), MeshFamily::Ply); }
void BM_WriteBinaryPly2600k(benchmark::State& state) { Write(state, GridPly(), MeshFamily::Ply); }

BENCHMARK(BM_ReadBinaryStl2600k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinaryStl2600k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryPly2600k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinaryPly2600k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
