/*
 * Turns OBJ and STL files into a MeshData and back, going through whole-file byte strings in both
 * directions. ReadMesh picks the format from the extension, loads the bytes and hands them to
 * ParseObj or ParseStl; WriteMesh formats the whole mesh in memory first and then writes it in one
 * go. The parsers and formatters work on strings and never touch the disk, so they can be used
 * without files. Failures come back as false with a message in the error string, and a mesh filled
 * by a parser that failed may be incomplete.
 */
#include "mesh_io.h"

#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include <tiny_obj_loader.h>

namespace standin {

namespace {

// The extension comes back without its dot, so "Mesh.OBJ" gives "obj". Both a missing dot and a
// name ending in a dot give an empty string.
std::string LowerExtension(const std::wstring& path) {
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"/\\");
    // A dot before the last separator belongs to a folder: "parts.v2\mesh" has no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        return "";
    }
    std::string ext;
    for (size_t k = dot + 1; k < path.size(); ++k) {
        const wchar_t c = path[k];
        // Characters past ASCII become '?', which cannot match a known extension and keeps the
        // argument of tolower in the range it accepts.
        ext.push_back(c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?');
    }
    return ext;
}

}  // namespace

// Falls back to the bare number when the system has no text for the code, so the result is never
// empty for such a code.
std::string SystemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function allocates the text and stores its address through the
    // buffer argument, hence the cast of a pointer to a pointer; the memory must go back through
    // LocalFree. IGNORE_INSERTS is needed because no arguments are passed for placeholders such as
    // %1.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length != 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // System messages usually end with a full stop and a line break, which would break up the
    // one-line messages this text is put into.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(code);
    }
    return Utf8(text);
}

namespace {

// Lets a unique_ptr close the file on every return path. A unique_ptr does not call its deleter
// for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// STL numbers are little-endian. Building the value byte by byte works at any alignment, which
// matters because facets are 50 bytes long: the corners of facet 1 start at byte 146, not a
// multiple of four.
uint32_t ReadU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The bits are copied with memcpy because reading a float through a pointer to an integer would
// break the aliasing rules.
float ReadF32(const unsigned char* p) {
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// Lowest byte first, the counterpart of ReadU32.
void PutU32(std::string* out, uint32_t v) {
    const char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    out->append(b, 4);
}
void PutF32(std::string* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(out, bits);
}

// Leading white space is skipped. With fewer than five characters left, compare sees a shorter
// string and the answer is false; k never passes the end, so compare does not throw.
bool StartsWithSolid(const std::string& bytes) {
    size_t k = 0;
    while (k < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[k]))) {
        ++k;
    }
    return bytes.compare(k, 5, "solid") == 0;
}

// The caller must have checked that the size is exactly 84 + 50 * count; nothing here guards the
// reads. ParseStl does that check.
bool ParseBinaryStl(const std::string& bytes, MeshData* mesh) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t count = ReadU32(data + 80);
    mesh->Positions.resize(size_t(count) * 9);
    mesh->Triangles.resize(size_t(count) * 3);
    for (uint32_t t = 0; t < count; ++t) {
        // Facet t starts at 84 + 50 * t and its normal takes 12 bytes, so the corners of facet 1
        // start at 84 + 50 + 12 = 146. The stored normal is dropped, since FormatStl computes its
        // own.
        const unsigned char* facet = data + 84 + size_t(t) * 50 + 12;  // past the normal
        for (int c = 0; c < 9; ++c) {
            mesh->Positions[size_t(t) * 9 + c] = ReadF32(facet + 4 * c);
        }
        for (int c = 0; c < 3; ++c) {
            // No vertices are shared: facet 0 gets indices 0, 1, 2 and facet 1 gets 3, 4, 5.
            mesh->Triangles[size_t(t) * 3 + c] = static_cast<int32_t>(t * 3 + c);
        }
    }
    return true;
}

// Splits the text into whitespace-separated words, one at a time.
class Words {
public:
    // Keeps a reference, so the text must outlive this object.
    explicit Words(const std::string& text) : text_(text) {}
    bool Next(std::string* word) {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            // A line break is counted when the search for the next word passes it, so after a
            // successful Next, Line() is the line of the word just returned and not of the one
            // after it.
            if (text_[at_] == '\n') {
                ++line_;
            }
            ++at_;
        }
        if (at_ >= text_.size()) {
            return false;
        }
        const size_t start = at_;
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
        word->assign(text_, start, at_ - start);
        return true;
    }
    int Line() const { return line_; }

private:
    const std::string& text_;
    size_t at_ = 0;
    int line_ = 1;
};

// The whole word must be a number: "1.5" passes and "1.5x" fails, because strtof stops before the
// x. The value is written even when the result is false.
bool ParseNumber(const std::string& word, float* value) {
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    *value = std::strtof(word.c_str(), &end);
    return end == word.c_str() + word.size();
}

// A small state machine over words: in_facet tells whether a facet is open, and facet gathers its
// coordinates until endfacet turns them into triangles. Line breaks have no meaning except for the
// line numbers in messages.
bool ParseAsciiStl(const std::string& bytes, MeshData* mesh, std::string* error) {
    Words words(bytes);
    std::string word;
    std::vector<float> facet;  // the corners of the facet being read
    bool in_facet = false;
    while (words.Next(&word)) {
        if (word == "facet") {
            if (in_facet) {
                *error = "ASCII STL: facet without endfacet before line " + std::to_string(words.Line());
                return false;
            }
            in_facet = true;
            facet.clear();
        } else if (word == "vertex") {
            if (!in_facet) {
                *error = "ASCII STL: vertex outside a facet at line " + std::to_string(words.Line());
                return false;
            }
            for (int c = 0; c < 3; ++c) {
                float value = 0;
                if (!words.Next(&word) || !ParseNumber(word, &value)) {
                    *error = "ASCII STL: bad vertex coordinate at line " + std::to_string(words.Line());
                    return false;
                }
                facet.push_back(value);
            }
        } else if (word == "endfacet") {
            // Coordinates are added in threes or the parse fails, so nine of them mean three
            // complete vertices.
            if (!in_facet || facet.size() < 9) {
                *error = "ASCII STL: facet with fewer than three vertices at line " + std::to_string(words.Line());
                return false;
            }
            in_facet = false;
            // A fan over the facet's corners; each triangle gets its own copies.
            const size_t corners = facet.size() / 3;
            // Four corners give k = 1 and k = 2, that is the triangles (0, 1, 2) and (0, 2, 3) and
            // six new vertices.
            for (size_t k = 1; k + 1 < corners; ++k) {
                for (size_t corner : {size_t(0), k, k + 1}) {
                    // The index is taken before the insert, so it names the vertex about to be
                    // appended.
                    mesh->Triangles.push_back(static_cast<int32_t>(mesh->Positions.size() / 3));
                    mesh->Positions.insert(mesh->Positions.end(), facet.begin() + corner * 3,
                                           facet.begin() + corner * 3 + 3);
                }
            }
        }
        // solid, its name, normal n n n, outer loop, endloop, endsolid: nothing to keep.
    }
    // Catches a file cut off in the middle of a facet. A missing endsolid goes unnoticed, since
    // that word is not looked at.
    if (in_facet) {
        *error = "ASCII STL: the file ends inside a facet";
        return false;
    }
    return true;
}

// Nine significant digits are enough to read any finite float back unchanged; 0.1f is written as "
// 0.100000001". The leading space separates the number from what stands before it.
void AppendNumber(std::string* out, float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " %.9g", static_cast<double>(value));
    out->append(buffer);
}

}  // namespace

// The first call measures and the second converts. The length is passed explicitly, so no
// terminator is counted or written. Empty text returns early because the conversion treats a
// length of zero as an error.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return "";
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

MeshFormat FormatFromPath(const std::wstring& path) {
    const std::string ext = LowerExtension(path);
    if (ext == "obj") {
        return MeshFormat::Obj;
    }
    if (ext == "stl") {
        return MeshFormat::Stl;
    }
    return MeshFormat::Unknown;
}

// Opened in binary mode: text mode on Windows would change line breaks and could stop at a 0x1A
// byte, and the size check in ParseStl needs the exact length.
bool ReadFileBytes(const std::wstring& path, std::string* bytes, std::string* error) {
    std::unique_ptr<FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
    if (!file) {
        // errno is saved first because building the message may change it.
        const int code = errno;
        *error = "cannot open " + Utf8(path) + ": " + std::strerror(code);
        return false;
    }
    bytes->clear();
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes->append(buffer, got);
    }
    // fread returns 0 both at the end of the file and on an error, so only ferror tells them
    // apart. On an error, bytes keeps the part that was read.
    if (std::ferror(file.get())) {
        *error = "cannot read " + Utf8(path);
        return false;
    }
    return true;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes, std::string* error) {
    std::unique_ptr<FILE, FileCloser> file(_wfopen(path.c_str(), L"wb"));
    if (!file) {
        const int code = errno;
        *error = "cannot create " + Utf8(path) + ": " + std::strerror(code);
        return false;
    }
    // fwrite may only fill the stream's buffer, so a full disk can show up as late as the flush.
    // On failure the partly written file stays; removing it is up to the caller.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0) {
        *error = "cannot write " + Utf8(path);
        return false;
    }
    return true;
}

bool ParseStl(const std::string& bytes, MeshData* mesh, std::string* error) {
    *mesh = MeshData{};
    // The size test comes before the look at the first word because some binary files also begin
    // their header with "solid". A binary file with 2 triangles must be exactly 84 + 2 * 50 = 184
    // bytes.
    if (bytes.size() >= 84) {
        const uint32_t count = ReadU32(reinterpret_cast<const unsigned char*>(bytes.data()) + 80);
        // Computed in 64 bits: a large count from a file of another kind times 50 would wrap
        // around in 32 bits and could match by accident.
        if (uint64_t(bytes.size()) == 84 + uint64_t(count) * 50) {
            return ParseBinaryStl(bytes, mesh);
        }
    }
    if (StartsWithSolid(bytes)) {
        return ParseAsciiStl(bytes, mesh, error);
    }
    *error = bytes.size() < 84 ? "not an STL file: too short for a binary STL and not ASCII STL"
                               : "not an STL file: its size does not match the triangle count of a binary STL "
                                 "and it does not start with \"solid\"";
    return false;
}

bool ParseObj(const std::string& bytes, MeshData* mesh, std::string* error, std::string* warning) {
    *mesh = MeshData{};
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn;
    std::string err;
    std::istringstream stream(bytes);
    // The null argument means there is no material reader, so material files are not opened. With
    // the colour fallback off the parser does not fill in default colours, which would make a
    // plain mesh look coloured.
    const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, nullptr,
                                     /*triangulate=*/true, /*default_vcols_fallback=*/false);
    if (warning != nullptr) {
        *warning = warn;
    }
    if (!ok) {
        *error = "OBJ: " + (err.empty() ? std::string("the parser gave up") : err);
        // Parser messages end in line breaks, which would split the message ReadMesh builds from
        // this one.
        while (!error->empty() && error->back() == '\n') {
            error->pop_back();
        }
        return false;
    }
    const size_t n = attrib.vertices.size() / 3;
    mesh->Positions.assign(attrib.vertices.begin(), attrib.vertices.begin() + n * 3);
    // Colours are taken only when there are three for every vertex, because later code indexes
    // them by vertex without a check.
    if (attrib.colors.size() == n * 3 && n > 0) {
        mesh->Colours.assign(attrib.colors.begin(), attrib.colors.end());
    }
    for (const tinyobj::shape_t& shape : shapes) {
        size_t at = 0;
        for (const unsigned char corners : shape.mesh.num_face_vertices) {
            if (corners == 3) {
                for (int c = 0; c < 3; ++c) {
                    const int index = shape.mesh.indices[at + c].vertex_index;
                    // Checked here because FormatStl looks positions up by these indices without a
                    // check of its own.
                    if (index < 0 || size_t(index) >= n) {
                        *error = "OBJ: a face of \"" + shape.name + "\" refers to a vertex that does not exist";
                        return false;
                    }
                    mesh->Triangles.push_back(index);
                }
            }
            // Moves on even past a face that was not kept, or the corners of the following faces
            // would be read from the wrong place.
            at += corners;
        }
    }
    return true;
}

// The parsers do not know the path, so their message goes to why and gets the path put in front.
// ReadFileBytes already names the file, and its message is passed on as it is. For an STL file
// warning is left untouched.
bool ReadMesh(const std::wstring& path, MeshData* mesh, std::string* error, std::string* warning) {
    const MeshFormat format = FormatFromPath(path);
    if (format == MeshFormat::Unknown) {
        *error = Utf8(path) + ": unknown mesh format (expected a .obj or .stl file)";
        return false;
    }
    std::string bytes;
    if (!ReadFileBytes(path, &bytes, error)) {
        return false;
    }
    std::string why;
    const bool ok = format == MeshFormat::Obj ? ParseObj(bytes, mesh, &why, warning) : ParseStl(bytes, mesh, &why);
    if (!ok) {
        *error = Utf8(path) + ": " + why;
    }
    return ok;
}

std::string FormatObj(const MeshData& mesh) {
    std::string out;
    // A rough estimate to save reallocations; the string still grows if the text turns out longer.
    out.reserve(mesh.VertexCount() * (mesh.HasColours() ? 80 : 40) + mesh.FaceCount() * 24);
    for (size_t k = 0; k < mesh.VertexCount(); ++k) {
        out.push_back('v');
        for (int c = 0; c < 3; ++c) {
            AppendNumber(&out, mesh.Positions[k * 3 + c]);
        }
        if (mesh.HasColours()) {
            for (int c = 0; c < 3; ++c) {
                AppendNumber(&out, mesh.Colours[k * 3 + c]);
            }
        }
        out.push_back('\n');
    }
    char buffer[48];
    for (size_t f = 0; f < mesh.FaceCount(); ++f) {
        // OBJ counts vertices from one, so the triangle 0, 1, 2 is written as "f 1 2 3".
        std::snprintf(buffer, sizeof buffer, "f %ld %ld %ld\n", long(mesh.Triangles[f * 3]) + 1,
                      long(mesh.Triangles[f * 3 + 1]) + 1, long(mesh.Triangles[f * 3 + 2]) + 1);
        out.append(buffer);
    }
    return out;
}

// Each face is written with its own copies of its corners, so shared vertices and colours are lost
// in this format. The indices in Triangles must be valid.
std::string FormatStl(const MeshData& mesh, bool ascii) {
    std::string out;
    const size_t faces = mesh.FaceCount();
    if (!ascii) {
        out.reserve(84 + faces * 50);
        std::string header = "binary STL written by the Connect near points stand-in modeller";
        // Padded to exactly 80 bytes, because readers expect the count at offset 80. The text must
        // not begin with "solid", which some readers take as the sign of an ASCII file.
        header.resize(80, ' ');
        out += header;
        PutU32(&out, static_cast<uint32_t>(faces));
    } else {
        out += "solid merged\n";
    }
    for (size_t f = 0; f < faces; ++f) {
        const float* p[3];
        for (int c = 0; c < 3; ++c) {
            p[c] = &mesh.Positions[size_t(mesh.Triangles[f * 3 + c]) * 3];
        }
        // Two edges from the first corner; their cross product is the normal. Corners (0,0,0),
        // (1,0,0), (0,1,0) give u = (1,0,0), v = (0,1,0) and n = (0,0,1). Doubles keep the
        // products of large float coordinates from overflowing.
        const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
        const double v[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& c : n) {
            // A triangle without area, or with coordinates that are not finite, gets the normal 0
            // 0 0 instead of a division that yields NaN.
            c = length > 0 && std::isfinite(length) ? c / length : 0.0;
        }
        if (!ascii) {
            for (double c : n) {
                PutF32(&out, static_cast<float>(c));
            }
            for (const float* corner : p) {
                for (int c = 0; c < 3; ++c) {
                    PutF32(&out, corner[c]);
                }
            }
            // The two-byte attribute field, left at zero, completes the facet: 12 + 36 + 2 = 50
            // bytes.
            out.append(2, '\0');
        } else {
            out += "  facet normal";
            for (double c : n) {
                AppendNumber(&out, static_cast<float>(c));
            }
            out += "\n    outer loop\n";
            for (const float* corner : p) {
                out += "      vertex";
                for (int c = 0; c < 3; ++c) {
                    AppendNumber(&out, corner[c]);
                }
                out += "\n";
            }
            out += "    endloop\n  endfacet\n";
        }
    }
    if (ascii) {
        out += "endsolid merged\n";
    }
    return out;
}

// The extension is checked before anything is opened, so an unknown one leaves no file behind.
bool WriteMesh(const std::wstring& path, const MeshData& mesh, bool stl_ascii, std::string* error) {
    const MeshFormat format = FormatFromPath(path);
    if (format == MeshFormat::Unknown) {
        *error = Utf8(path) + ": unknown output format (use a .obj or .stl name)";
        return false;
    }
    return WriteFileBytes(path, format == MeshFormat::Obj ? FormatObj(mesh) : FormatStl(mesh, stl_ascii), error);
}

}  // namespace standin
