// ReadObj: tinyobjloader reads the vertex positions and faces; a line pass of
// our own checks every statement (with its line number for messages), keeps
// every other line as text in its place, and keeps what a vertex line holds
// after its coordinates and the texture-coordinate and normal numbers of every
// face corner, so that a weld can write all of it back.
#include <cstring>
#include <utility>
#include <streambuf>
#include <istream>

#include <tiny_obj_loader.h>

#include "format_numbers.h"
#include "format_support.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Word {
    const char* Begin;
    const char* End;
    bool Is(const char* text) const {
        return size_t(End - Begin) == std::strlen(text) && std::memcmp(Begin, text, size_t(End - Begin)) == 0;
    }
};

// The words of one line (blank-separated), at most most of them; returns how
// many there were in all.
size_t SplitLine(const char* begin, const char* end, std::vector<Word>* words) {
    words->clear();
    const char* p = begin;
    while (p < end) {
        while (p < end && IsBlank(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        const char* w = p;
        while (p < end && !IsBlank(*p)) {
            ++p;
        }
        words->push_back(Word{w, p});
    }
    return words->size();
}

// Whether tinyobjloader reads the number w to the same float as a correctly
// rounding reader: plain decimal digits (no "nan" or "inf"), at most 64
// characters (its digits are summed in a double) and an exponent of at most
// 300 (it scales by a power of five, which overflows beyond that and turns
// 0e999 into NaN). Any other number is read here and its coordinate set after
// tinyobjloader, so that OBJ reads every number STL and PLY read.
bool TinyobjReadsExactly(const Word& w) {
    if (w.End - w.Begin > 64) {
        return false;
    }
    const char* exponent = nullptr;
    for (const char* p = w.Begin; p < w.End; ++p) {
        const char c = *p;
        if (c == 'e' || c == 'E') {
            exponent = p + 1;
        } else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
            return false;
        }
    }
    int64_t power = 0;
    return exponent == nullptr || (ParseInt64Token(exponent, w.End, &power) && power <= 300 && power >= -300);
}

// One number of a face corner ("7", "-1"): resolved to zero-based against
// count items defined so far. False when malformed or out of range.
bool ResolveIndex(const char* begin, const char* end, size_t count, int32_t* index, int64_t* raw) {
    if (!ParseInt64Token(begin, end, raw) || *raw == 0) {
        return false;
    }
    const int64_t resolved = *raw > 0 ? *raw - 1 : int64_t(count) + *raw;
    if (resolved < 0 || resolved >= int64_t(count)) {
        return false;
    }
    *index = int32_t(resolved);
    return true;
}

struct ScanState {
    MeshFile* Mesh;
    const char* Name;
    std::string* Error;
    size_t Line;
    size_t Vertices;
    size_t Texcoords;
    size_t Normals;
    PolygonList Polygons;
    std::vector<int32_t> Texcoord;  // per polygon corner
    std::vector<int32_t> Normal;    // per polygon corner
    std::vector<std::pair<size_t, float>> Exact;  // coordinates tinyobjloader reads otherwise: (3v + axis, value)

    bool Fail(const std::string& what) {
        *Error = LineMessage(Name, Line, what);
        return false;
    }
};

void KeepText(ScanState* s, const char* begin, const char* end) {
    ObjDetails& obj = s->Mesh->Obj;
    obj.Statements.push_back(ObjStatement{ObjStatement::Text, uint32_t(obj.TextStart.size() - 1)});
    obj.Text.append(begin, end);
    obj.TextStart.push_back(obj.Text.size());
}

// Checks the numbers after the keyword; coordinates: they are the current
// vertex's position (the first three).
bool ScanNumbers(ScanState* s, const std::vector<Word>& words, size_t least, size_t most, const char* what,
                 bool coordinates) {
    if (words.size() - 1 < least || words.size() - 1 > most) {
        return s->Fail(std::string(what) + " needs " + std::to_string(least) +
                       (least == most ? "" : " to " + std::to_string(most)) + " numbers, found " +
                       std::to_string(words.size() - 1));
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const Word& w = words[i];
        float value;
        if (!ParseFloatToken(w.Begin, w.End, &value)) {
            return s->Fail(std::string(what) + ": " + QuoteToken(w.Begin, w.End) +
                           (IsBeyondFloatRange(w.Begin, w.End) ? " is out of the float32 range (largest 3.4028235e+38)"
                                                                : " is not a number"));
        }
        if (coordinates && i <= 3 && !TinyobjReadsExactly(w)) {
            s->Exact.emplace_back(3 * s->Vertices + (i - 1), value);
        }
    }
    return true;
}

bool ScanFace(ScanState* s, const std::vector<Word>& words) {
    const size_t k = words.size() - 1;
    if (k < 3) {
        return s->Fail("a face needs three corners, found " + std::to_string(k));
    }
    if (k > 0x7FFFFFFF) {
        return s->Fail("a face with too many corners");
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const Word& w = words[i];
        const char* slash1 = static_cast<const char*>(std::memchr(w.Begin, '/', size_t(w.End - w.Begin)));
        const char* v_end = slash1 != nullptr ? slash1 : w.End;
        int32_t v = -1, vt = -1, vn = -1;
        int64_t raw = 0;
        auto corner = [&w]() { return "face corner " + QuoteToken(w.Begin, w.End); };
        if (!ResolveIndex(w.Begin, v_end, s->Vertices, &v, &raw)) {
            return s->Fail(corner() + ": not a vertex number from 1 to " + std::to_string(s->Vertices) +
                           " (or -1 to -" + std::to_string(s->Vertices) + ")");
        }
        if (slash1 != nullptr) {
            const char* t_begin = slash1 + 1;
            const char* slash2 = static_cast<const char*>(std::memchr(t_begin, '/', size_t(w.End - t_begin)));
            const char* t_end = slash2 != nullptr ? slash2 : w.End;
            if (t_end > t_begin && !ResolveIndex(t_begin, t_end, s->Texcoords, &vt, &raw)) {
                return s->Fail(corner() + ": not a texture coordinate number from 1 to " + std::to_string(s->Texcoords));
            }
            if (slash2 != nullptr) {
                if (slash2 + 1 == w.End || !ResolveIndex(slash2 + 1, w.End, s->Normals, &vn, &raw)) {
                    return s->Fail(corner() + ": not a normal number from 1 to " + std::to_string(s->Normals));
                }
            } else if (t_end == t_begin) {
                return s->Fail(corner() + ": nothing after \"/\"");
            }
        }
        s->Polygons.Corners.push_back(v);
        s->Texcoord.push_back(vt);
        s->Normal.push_back(vn);
    }
    s->Polygons.Sizes.push_back(uint32_t(k));
    ObjDetails& obj = s->Mesh->Obj;
    obj.Statements.push_back(ObjStatement{ObjStatement::Face, uint32_t(s->Polygons.Sizes.size() - 1)});
    return true;
}

// An "l" or "p" statement: its vertex numbers, resolved like a face's, go to
// LooseCorners (renumbered by a weld); the text around them (the keyword,
// "/vt" parts, a trailing comment) is kept in pieces.
bool ScanLoose(ScanState* s, const std::vector<Word>& words, const char* begin, const char* end) {
    ObjDetails& obj = s->Mesh->Obj;
    std::vector<int32_t>& loose = s->Mesh->LooseCorners;
    const size_t first = loose.size();
    const char* piece = begin;
    for (size_t i = 1; i < words.size() && words[i].Begin[0] != '#'; ++i) {
        const Word& w = words[i];
        const char* slash = static_cast<const char*>(std::memchr(w.Begin, '/', size_t(w.End - w.Begin)));
        const char* v_end = slash != nullptr ? slash : w.End;
        int32_t v = -1;
        int64_t raw = 0;
        if (!ResolveIndex(w.Begin, v_end, s->Vertices, &v, &raw)) {
            return s->Fail(std::string(words[0].Is("l") ? "line" : "point") + " corner " + QuoteToken(w.Begin, w.End) +
                           ": not a vertex number from 1 to " + std::to_string(s->Vertices) + " (or -1 to -" +
                           std::to_string(s->Vertices) + ")");
        }
        loose.push_back(v);
        obj.LooseText.append(piece, w.Begin);
        obj.LooseTextStart.push_back(obj.LooseText.size());
        piece = v_end;
    }
    if (loose.size() == first) {  // "l # nothing": no vertex to renumber
        KeepText(s, begin, end);
        return true;
    }
    if (loose.size() > size_t(INT32_MAX)) {
        return s->Fail("more line and point corners than a mesh can hold");
    }
    obj.LooseText.append(piece, end);
    obj.LooseTextStart.push_back(obj.LooseText.size());
    obj.Statements.push_back(ObjStatement{ObjStatement::Loose, uint32_t(obj.LooseStart.size() - 1)});
    obj.LooseStart.push_back(loose.size());
    return true;
}

bool ScanLine(ScanState* s, const char* begin, const char* end, std::vector<Word>* words) {
    if (SplitLine(begin, end, words) == 0 || words->front().Begin[0] == '#') {
        KeepText(s, begin, end);
        return true;
    }
    const Word& key = words->front();
    ObjDetails& obj = s->Mesh->Obj;
    if (key.Is("v")) {
        if (!ScanNumbers(s, *words, 3, 7, "a vertex", true)) {
            return false;
        }
        const char* tail = (*words)[3].End;
        obj.VertexTails.append(tail, words->back().End);
        obj.VertexTailStart.push_back(obj.VertexTails.size());
        obj.Statements.push_back(ObjStatement{ObjStatement::Vertex, uint32_t(s->Vertices)});
        if (++s->Vertices > size_t(INT32_MAX)) {
            return s->Fail("more vertices than a mesh can hold");
        }
        return true;
    }
    if (key.Is("f")) {
        return ScanFace(s, *words);
    }
    if (key.Is("vt")) {
        if (!ScanNumbers(s, *words, 1, 3, "a texture coordinate", false)) {
            return false;
        }
        ++s->Texcoords;
    } else if (key.Is("vn")) {
        if (!ScanNumbers(s, *words, 3, 3, "a normal", false)) {
            return false;
        }
        ++s->Normals;
    } else if ((key.Is("l") || key.Is("p")) && words->size() > 1) {
        return ScanLoose(s, *words, begin, end);
    }
    KeepText(s, begin, end);
    return true;
}

// A read-only stream over the caller's bytes, so that tinyobjloader reads
// them without a copy.
struct MemoryBuffer : std::streambuf {
    MemoryBuffer(const char* begin, const char* end) {
        char* b = const_cast<char*>(begin);
        setg(b, b, const_cast<char*>(end));
    }
};

struct ParsedGeometry {
    std::vector<float>* Positions;
    size_t Faces;
};

void OnVertex(void* user, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t /*w*/) {
    std::vector<float>* positions = static_cast<ParsedGeometry*>(user)->Positions;
    positions->push_back(float(x));
    positions->push_back(float(y));
    positions->push_back(float(z));
}

void OnFace(void* user, tinyobj::index_t* /*indices*/, int /*count*/) { ++static_cast<ParsedGeometry*>(user)->Faces; }

bool ReadObjInto(const char* text, size_t size, MeshFile* mesh, std::string* error, const MeshProgress* progress) {
    const char* name = mesh->Name.c_str();
    if (const void* zero = std::memchr(text, 0, size)) {
        size_t line = 1;
        for (const char* p = text; p < static_cast<const char*>(zero); ++p) {
            line += *p == '\n' ? 1 : 0;
        }
        *error = LineMessage(name, line, "a zero byte: this is not an OBJ text file");
        return false;
    }
    ObjDetails& obj = mesh->Obj;
    obj.TextStart.push_back(0);
    obj.VertexTailStart.push_back(0);
    obj.LooseStart.push_back(0);
    obj.LooseTextStart.push_back(0);
    ScanState s{mesh, name, error, 0, 0, 0, 0, {}, {}, {}, {}};
    ProgressTicker ticker;
    ProgressStart(&ticker, progress, size);
    std::vector<Word> words;
    // A byte-order mark is no part of the first line (tinyobjloader would
    // take it for a statement of its own and drop that line).
    const size_t bom = ByteOrderMark(text, size);
    obj.ByteOrderMark = bom > 0;
    const char* p = text + bom;
    const char* end = text + size;
    bool first = true;
    while (p < end) {
        // Lines end at "\n", "\r\n" or a lone "\r", as tinyobjloader reads them.
        const char* line_end = p;
        while (line_end < end && *line_end != '\n' && *line_end != '\r') {
            ++line_end;
        }
        ++s.Line;
        if (!ScanLine(&s, p, line_end, &words)) {
            return false;
        }
        if (line_end < end && *line_end == '\r' && line_end + 1 < end && line_end[1] == '\n') {
            if (first) {
                obj.LineEnd = "\r\n";
            }
            ++line_end;
        }
        first = false;
        p = line_end < end ? line_end + 1 : end;
        ProgressTick(&ticker, uint64_t(p - text));
    }
    // The geometry itself, through tinyobjloader.
    mesh->Positions.reserve(3 * s.Vertices);
    ParsedGeometry geometry{&mesh->Positions, 0};
    tinyobj::callback_t callback;
    callback.vertex_cb = OnVertex;
    callback.index_cb = OnFace;
    MemoryBuffer buffer(text + bom, end);
    std::istream stream(&buffer);
    std::string warn;
    std::string err;
    if (!tinyobj::LoadObjWithCallback(stream, callback, &geometry, nullptr, &warn, &err) ||
        mesh->Positions.size() != 3 * s.Vertices || geometry.Faces != s.Polygons.Sizes.size()) {
        *error = FileMessage(name, "tinyobjloader read " + std::to_string(mesh->Positions.size() / 3) +
                                       " vertices and " + std::to_string(geometry.Faces) + " faces where " +
                                       std::to_string(s.Vertices) + " and " +
                                       std::to_string(s.Polygons.Sizes.size()) + " are written" +
                                       (err.empty() ? std::string() : ": " + err));
        return false;
    }
    for (const std::pair<size_t, float>& exact : s.Exact) {
        mesh->Positions[exact.first] = exact.second;
    }
    std::vector<size_t> corner_of_triangle;
    TriangulatePolygons(s.Polygons, mesh, &corner_of_triangle);
    obj.CornerTexcoord.resize(corner_of_triangle.size());
    obj.CornerNormal.resize(corner_of_triangle.size());
    for (size_t c = 0; c < corner_of_triangle.size(); ++c) {
        obj.CornerTexcoord[c] = s.Texcoord[corner_of_triangle[c]];
        obj.CornerNormal[c] = s.Normal[corner_of_triangle[c]];
    }
    mesh->Format = MeshFormat::Obj;
    ProgressFinish(&ticker);
    return true;
}

}  // namespace

bool ReadObj(const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
             const MeshProgress* progress) {
    return ReadWith(ReadObjInto, data, size, name, mesh, error, progress);
}
