// Writes benchmark workloads as binary STL files for scripts/bench-dll.sh, so
// that the real DLL in the stand-in's process merges exactly the soups the
// native benchmark does: a facet per face, its corners the soup's float32
// positions, vertex 3t+c being corner c of facet t (the order in which the
// stand-in reads an STL file back).
//
//   write_workload_stl OUT_DIR [NAME...]      every workload when none is named
//   write_workload_stl --check NAME on|off MERGED.obj
//   write_workload_stl --list
//
// Beside each OUT_DIR/NAME.stl goes NAME.json: the distance, the table the
// workload belongs to, the counts, and the vertex counts the native merge
// leaves with each middle-point setting, which the DLL's run must give again.
// --check compares the merged mesh the stand-in wrote (OBJ: "v x y z" with
// nine digits, "f a b c") with the native merge of the same workload: every
// kept position bit for bit and every face corner, in order. It prints one
// line, "check NAME on|off same" or "... DIFFERENT: why", and exits 0 or 1.
// --list prints the workloads of the DLL's table, one a line: dragon_2.6M, its
// 50k and 500k prefixes, and every hostile workload timed at a distance the
// dialog gives. A workload at
// another distance (0, 1e-35) is refused: the DLL cannot be given it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh_loader.h"
#include "near_point_merge.h"
#include "soup.h"
#include "workloads.h"

namespace {

void PutU32(std::string* out, uint32_t value) {
    for (int b = 0; b < 4; ++b) out->push_back(char((value >> (8 * b)) & 0xFF));
}

void PutF32(std::string* out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

// The soup as a binary STL, or false when its faces are not consecutive
// vertex triples (STL could not carry it).
bool FormatStl(const Soup& soup, const std::string& name, std::string* out) {
    if (soup.Vertices.size() != soup.Faces.size() * 3) return false;
    std::string header = "triangle soup " + name + " for the DLL benchmark";
    header.resize(80, ' ');
    out->assign(header);
    out->reserve(84 + soup.Faces.size() * 50);
    PutU32(out, uint32_t(soup.Faces.size()));
    for (size_t f = 0; f < soup.Faces.size(); ++f) {
        const FaceRecord& face = soup.Faces[f];
        const int32_t first = int32_t(f * 3);
        if (face.V0 != first || face.V1 != first + 1 || face.V2 != first + 2) return false;
        for (int c = 0; c < 3; ++c) PutF32(out, 0.0f);  // the normal, not read back
        for (int c = 0; c < 3; ++c) {
            const VertexRecord& v = soup.Vertices[size_t(first + c)];
            PutF32(out, v.X);
            PutF32(out, v.Y);
            PutF32(out, v.Z);
        }
        out->push_back('\0');
        out->push_back('\0');
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) return false;
    return std::rename(part.c_str(), path.c_str()) == 0;
}

// The vertex count the merge leaves, or -1 when it fails.
int64_t KeptAfterMerge(const Soup& soup, float distance, int32_t middle) {
    WorkArrays work(soup);
    MergeResult result{};
    if (!MergeNearPoints(work.Arrays(), MergeSettings{distance, middle}, work.NewIndex.data(), work.Removed.data(),
                         &result)) {
        return -1;
    }
    return result.VertexCount;
}

// The text the dialog is given: a whole number as plain digits (the dialog
// reads "2e+01" as 2), else the shortest decimal that reads back as distance
// in float32.
std::string DistanceText(float distance) {
    char text[32];
    if (distance == std::floor(distance)) {
        std::snprintf(text, sizeof text, "%.0f", double(distance));
        return text;
    }
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(distance));
        if (float(std::strtod(text, nullptr)) == distance) break;
    }
    return text;
}

bool WriteWorkload(const WorkloadInfo& w, const std::string& out_dir) {
    if (w.CoreOnly) {
        std::fprintf(stderr, "write_workload_stl: %s is timed at a distance the dialog cannot give; skipped\n", w.Name);
        return false;
    }
#ifdef CNP_HAVE_ZLIB
    const std::string dragon = DragonPath(MeshCacheFolder(), w.Source, true);
#else
    const std::string dragon = DragonPath(MeshCacheFolder(), w.Source, false);
#endif
    Soup soup;
    std::string error;
    if (!BuildWorkload(w, dragon, &soup, &error)) {
        std::fprintf(stderr, "write_workload_stl: %s: %s\n", w.Name, error.c_str());
        return false;
    }
    std::string stl;
    if (!FormatStl(soup, w.Name, &stl)) {
        std::fprintf(stderr, "write_workload_stl: %s: faces are not consecutive vertex triples\n", w.Name);
        return false;
    }
    char json[512];
    std::snprintf(json, sizeof json,
                  "{\"workload\": \"%s\", \"distance_text\": \"%s\", \"hostile\": %s, \"stray\": %s, "
                  "\"vertices\": %zu, \"faces\": %zu, \"kept_middle_off\": %lld, \"kept_middle_on\": %lld}\n",
                  w.Name, DistanceText(w.Distance).c_str(), w.Hostile ? "true" : "false", w.Base != nullptr ? "true" : "false",
                  soup.Vertices.size(), soup.Faces.size(), static_cast<long long>(KeptAfterMerge(soup, w.Distance, 0)),
                  static_cast<long long>(KeptAfterMerge(soup, w.Distance, 1)));
    const std::string base = out_dir + "/" + w.Name;
    if (!WriteFile(base + ".stl", stl) || !WriteFile(base + ".json", json)) {
        std::fprintf(stderr, "write_workload_stl: cannot write %s.stl\n", base.c_str());
        return false;
    }
    std::fprintf(stderr, "write_workload_stl: wrote %s.stl (%zu vertices)\n", base.c_str(), soup.Vertices.size());
    return true;
}

// Reads the next "v" or "f" line's three numbers from text at *at.
bool NextRecord(const std::string& text, size_t* at, char kind, double values[3]) {
    while (*at < text.size()) {
        const size_t end = std::min(text.find('\n', *at), text.size());
        const bool match = text[*at] == kind && *at + 1 < end && text[*at + 1] == ' ';
        const char* p = text.c_str() + *at + 1;
        *at = end + 1;
        if (!match) continue;
        for (int c = 0; c < 3; ++c) {
            char* next = nullptr;
            values[c] = std::strtod(p, &next);
            if (next == p) return false;
            p = next;
        }
        return true;
    }
    return false;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int Check(const std::string& name, const std::string& middle_text, const std::string& obj_path) {
    const WorkloadInfo* w = FindWorkload(name);
    if (w == nullptr || (middle_text != "on" && middle_text != "off")) {
        std::fprintf(stderr, "write_workload_stl: --check NAME on|off MERGED.obj\n");
        return 2;
    }
    std::string text;
    std::string error;
    if (!ReadWholeFile(obj_path, &text, &error)) {
        std::printf("check %s %s DIFFERENT: %s\n", w->Name, middle_text.c_str(), error.c_str());
        return 1;
    }
#ifdef CNP_HAVE_ZLIB
    const std::string dragon = DragonPath(MeshCacheFolder(), w->Source, true);
#else
    const std::string dragon = DragonPath(MeshCacheFolder(), w->Source, false);
#endif
    Soup soup;
    if (!BuildWorkload(*w, dragon, &soup, &error)) {
        std::fprintf(stderr, "write_workload_stl: %s: %s\n", w->Name, error.c_str());
        return 2;
    }
    WorkArrays work(soup);
    MergeResult result{};
    if (!MergeNearPoints(work.Arrays(), MergeSettings{w->Distance, middle_text == "on" ? 1 : 0},
                         work.NewIndex.data(), work.Removed.data(), &result)) {
        std::fprintf(stderr, "write_workload_stl: %s: the merge failed\n", w->Name);
        return 2;
    }
    std::string why;
    size_t at = 0;
    double v[3];
    for (int32_t k = 0; k < result.VertexCount && why.empty(); ++k) {
        const VertexRecord& r = work.Vertices[size_t(k)];
        if (!NextRecord(text, &at, 'v', v)) {
            why = "only " + std::to_string(k) + " vertices, the native merge keeps " + std::to_string(result.VertexCount);
        } else if (!SameBits(float(v[0]), r.X) || !SameBits(float(v[1]), r.Y) || !SameBits(float(v[2]), r.Z)) {
            why = "vertex " + std::to_string(k) + " lies elsewhere";
        }
    }
    at = 0;
    for (size_t f = 0; f < work.Faces.size() && why.empty(); ++f) {
        const FaceRecord& face = work.Faces[f];
        if (!NextRecord(text, &at, 'f', v)) {
            why = "only " + std::to_string(f) + " faces";
        } else if (v[0] != face.V0 + 1 || v[1] != face.V1 + 1 || v[2] != face.V2 + 1) {
            why = "face " + std::to_string(f) + " has other corners";
        }
    }
    std::printf("check %s %s %s%s\n", w->Name, middle_text.c_str(), why.empty() ? "same" : "DIFFERENT: ",
                why.c_str());
    return why.empty() ? 0 : 1;
}

// The dragon soups that the hostile rows are set against: dragon_2.6M, and
// its prefixes beside the random-order rows of 50k and 500k vertices.
bool IsSoupYardstick(const char* name) {
    return std::strcmp(name, "dragon_2.6M") == 0 || std::strcmp(name, "dragon_50k") == 0 ||
           std::strcmp(name, "dragon_500k") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--check") == 0) {
        return Check(argv[2], argv[3], argv[4]);
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (size_t k = 0; k < kWorkloadCount; ++k) {
            const WorkloadInfo& w = kWorkloads[k];
            if ((w.Hostile || IsSoupYardstick(w.Name)) && !w.CoreOnly && !w.AbOnly) std::printf("%s\n", w.Name);
        }
        return 0;
    }
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "usage: write_workload_stl OUT_DIR [NAME...] | --list | --check NAME on|off MERGED.obj\n");
        return 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: write_workload_stl OUT_DIR [NAME...] | --list | --check NAME on|off MERGED.obj\n");
        return 2;
    }
    const std::string out_dir = argv[1];
    std::vector<const WorkloadInfo*> wanted;
    for (int k = 2; k < argc; ++k) {
        const WorkloadInfo* w = FindWorkload(argv[k]);
        if (w == nullptr) {
            std::fprintf(stderr, "write_workload_stl: no workload %s\n", argv[k]);
            return 2;
        }
        wanted.push_back(w);
    }
    if (wanted.empty()) {
        for (size_t k = 0; k < kWorkloadCount; ++k) {
            if (!kWorkloads[k].CoreOnly && !kWorkloads[k].AbOnly) wanted.push_back(&kWorkloads[k]);
        }
    }
    bool ok = true;
    for (const WorkloadInfo* w : wanted) ok = WriteWorkload(*w, out_dir) && ok;
    return ok ? 0 : 1;
}
