/*
 * Reads STL data, text or binary, into a MeshFile and writes a mesh back in either form.
 * ReadStlInto picks the reader, first by the exact binary size and then by the text's first word.
 * The text reader goes word by word and sends each facet's corners through TriangulatePolygon,
 * while the binary one copies fixed-size records. Both give every triangle three vertices of its
 * own and append normals and polygon numbers in step with the triangles, so one index t serves all
 * these arrays. WriteStl takes the corners from a WeldView, skips the triangles the view drops,
 * and reuses a stored normal only while its corners are unmoved.
 */
#include "stl_format.h"

#include <cstring>

#include "format_numbers.h"

namespace {

constexpr size_t kHeaderSize = 80;
// Twelve floats (the normal, then three corners) take 48 bytes, and a 16-bit attribute takes the
// last two.
constexpr size_t kFacetSize = 50;
// 715827882 triangles have 2147483646 corners, so the highest corner number still fits.
constexpr uint64_t kMaxTriangles = 0x7FFFFFFF / 3;  // corners must stay int32

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Changes ASCII letters only; bytes of other encodings pass through as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// word must be given in lower case, since only the text's side is lowered. Comparing lengths first
// keeps begin[i] inside the token and stops "solids" from matching "solid".
bool SameWord(const char* begin, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    if (size_t(end - begin) != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (Lower(begin[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// Whether the text (past a byte-order mark and white space) starts with the
// word "solid" in any letter case, and holds no zero byte, which every binary
// STL has in its facets.
bool LooksLikeAsciiStl(const char* text, size_t size) {
    size_t at = ByteOrderMark(text, size);
    while (at < size && IsSpace(text[at])) {
        ++at;
    }
    // The length test comes first so that at + 5 stays within the text. "solidity" is refused
    // because white space must follow the word, but a text that ends right after "solid" passes.
    if (size - at < 5 || !SameWord(text + at, text + at + 5, "solid") ||
        (size - at > 5 && !IsSpace(text[at + 5]))) {
        return false;
    }
    return std::memchr(text, 0, size) == nullptr;
}

// Walks an ASCII STL word by word, counting lines for messages.
struct WordReader {
    const char* At;
    const char* End;
    // Counted from 1, by '\n' alone, so that a "\r\n" ending counts once.
    size_t Line;
    // The last word is the half-open range up to WordEnd inside the text itself; it has no
    // terminating zero.
    const char* WordBegin;
    const char* WordEnd;
    size_t WordLine;

    // Newlines are counted only here, while skipping white space. Words never contain one and
    // RestOfLine stops in front of it, so no line is missed or counted twice. At the end both word
    // pointers become End, which no real word's WordBegin equals; Found() relies on that.
    bool Next() {
        while (At < End && IsSpace(*At)) {
            Line += *At == '\n' ? 1 : 0;
            ++At;
        }
        if (At == End) {
            WordBegin = WordEnd = End;
            WordLine = Line;
            return false;
        }
        WordBegin = At;
        WordLine = Line;
        while (At < End && !IsSpace(*At)) {
            ++At;
        }
        WordEnd = At;
        return true;
    }

    // The rest of the current line, trimmed (a solid's name).
    std::string RestOfLine() {
        // Newlines must not be skipped here: after a bare "solid" the next line, a facet, would be
        // taken for the name.
        while (At < End && (*At == ' ' || *At == '\t')) {
            ++At;
        }
        const char* begin = At;
        while (At < End && *At != '\n' && *At != '\r') {
            ++At;
        }
        const char* end = At;
        while (end > begin && IsSpace(end[-1])) {
            --end;
        }
        return std::string(begin, end);
    }
};

struct AsciiStlReader {
    WordReader Words;
    const char* Name;
    std::string* Error;
    ProgressTicker Progress;
    // The start of the data including any byte-order mark, so that progress is measured against
    // the full size.
    const char* Start;

    // Returns false in all cases so that callers can write "return Fail(...)". The message names
    // the line of the last word read, so call it before reading on.
    bool Fail(const std::string& what) {
        *Error = LineMessage(Name, Words.WordLine, what);
        return false;
    }

    std::string Found() {
        return Words.WordBegin == Words.End ? std::string("the end of the file")
                                            : QuoteToken(Words.WordBegin, Words.WordEnd);
    }

    // Uses up one word whether or not it matches. At the end of the text Next() has moved
    // WordBegin to End, so the same message then reports the end of the file.
    bool Expect(const char* word) {
        if (!Words.Next() || !SameWord(Words.WordBegin, Words.WordEnd, word)) {
            return Fail(std::string("expected \"") + word + "\", found " + Found());
        }
        return true;
    }

    bool Number(float* value) {
        if (!Words.Next()) {
            return Fail("expected a number, found " + Found());
        }
        if (!ParseFloatToken(Words.WordBegin, Words.WordEnd, value)) {
            return Fail(FloatTokenProblem(Words.WordBegin, Words.WordEnd));
        }
        return true;
    }
};

// The outer loop takes one solid per turn, the next one a facet, the innermost a corner. Triangles
// are appended as facets are read, so a false return can leave mesh partly filled.
bool ReadAsciiStl(const char* text, size_t size, MeshFile* mesh, std::string* error, const MeshProgress* progress) {
    const size_t bom = ByteOrderMark(text, size);
    AsciiStlReader r{{text + bom, text + size, 1, nullptr, nullptr, 1}, mesh->Name.c_str(), error, {}, text};
    ProgressStart(&r.Progress, progress, size);
    // Rough size of a facet in text: reserving for it avoids regrowth.
    const size_t guess = size / 200;
    // Only a reservation: 1000000 bytes of text give a guess of 5000 facets and room for 45000
    // floats, and a wrong guess does not change the result.
    mesh->Positions.reserve(9 * guess);
    mesh->Stl.Normals.reserve(3 * guess);
    std::vector<float> facet;  // the corners of the facet being read
    TriangulationScratch scratch;
    std::vector<int32_t> local;
    std::vector<uint32_t> cut;
    size_t crossed = 0;       // facets of more corners that cross themselves
    // Polygon number and line of the first such facet; one warning after the loop stands for all
    // of them.
    size_t first_crossed = 0;
    size_t first_crossed_line = 0;
    while (r.Words.Next()) {
        if (!SameWord(r.Words.WordBegin, r.Words.WordEnd, "solid")) {
            return r.Fail("expected \"solid\", found " + r.Found());
        }
        // The solid's triangles are a range that starts at the current count; its length is filled
        // in once the solid ends.
        StlSolid solid{r.Words.RestOfLine(), std::string(), mesh->TriangleCount(), 0};
        bool closed = false;
        while (r.Words.Next()) {
            if (SameWord(r.Words.WordBegin, r.Words.WordEnd, "endsolid")) {
                solid.EndName = r.Words.RestOfLine();
                closed = true;
                break;
            }
            if (!SameWord(r.Words.WordBegin, r.Words.WordEnd, "facet")) {
                return r.Fail("expected \"facet\" or \"endsolid\", found " + r.Found());
            }
            // Kept because WordLine moves on with each word, while messages about the whole facet
            // should point to where it starts.
            const size_t facet_line = r.Words.WordLine;
            float normal[3] = {0, 0, 0};
            // The order of the calls is the grammar itself: each uses up the next word, and the
            // chain stops at the first failure, whose message is kept.
            if (!r.Expect("normal") || !r.Number(&normal[0]) || !r.Number(&normal[1]) || !r.Number(&normal[2]) ||
                !r.Expect("outer") || !r.Expect("loop")) {
                return false;
            }
            facet.clear();
            for (;;) {
                if (!r.Words.Next()) {
                    return r.Fail("expected \"vertex\" or \"endloop\", found the end of the file");
                }
                if (SameWord(r.Words.WordBegin, r.Words.WordEnd, "endloop")) {
                    break;
                }
                if (!SameWord(r.Words.WordBegin, r.Words.WordEnd, "vertex")) {
                    return r.Fail("expected \"vertex\" or \"endloop\", found " + r.Found());
                }
                float corner[3];
                if (!r.Number(&corner[0]) || !r.Number(&corner[1]) || !r.Number(&corner[2])) {
                    return false;
                }
                facet.insert(facet.end(), corner, corner + 3);
            }
            const size_t k = facet.size() / 3;
            // Must come before any use of k - 2, which is unsigned and would wrap to a huge number
            // for k = 1.
            if (k < 3) {
                *error = LineMessage(r.Name, facet_line,
                                     "facet with " + std::to_string(k) + " vertices (a facet needs three)");
                return false;
            }
            if (!r.Expect("endfacet")) {
                return false;
            }
            // Tested before anything of this facet is appended, so that the int32 vertex numbers
            // below cannot overflow. A facet of five corners counts as three triangles.
            if (mesh->TriangleCount() + (k - 2) > kMaxTriangles) {
                return r.Fail("more triangles than a mesh can hold");
            }
            // Every triangle gets its own three vertices, also the triangles
            // of a facet with more corners.
            local.resize(k);
            for (size_t i = 0; i < k; ++i) {
                local[i] = int32_t(i);
            }
            cut.resize(3 * (k - 2));
            bool inside = true;
            // Three corners come back unchanged as (0, 1, 2). A convex quad gives (0, 1, 2) and
            // (0, 2, 3), so its four corners become six vertices in the mesh.
            const size_t made = TriangulatePolygon(facet.data(), local.data(), k, cut.data(), &scratch, &inside);
            // The counter grows only for facets that cross, and PolygonCount is not yet raised, so
            // it is still this facet's own number, counted from 0.
            if (!inside && crossed++ == 0) {
                first_crossed = mesh->PolygonCount;
                first_crossed_line = facet_line;
            }
            for (size_t t = 0; t < made; ++t) {
                for (int c = 0; c < 3; ++c) {
                    const float* p = &facet[3 * size_t(cut[3 * t + c])];
                    // The vertex number is taken before the position is appended, when the size
                    // still gives the index of the coming vertex.
                    mesh->Triangles.push_back(int32_t(mesh->Positions.size() / 3));
                    mesh->Positions.insert(mesh->Positions.end(), p, p + 3);
                }
                // Each triangle of a split facet repeats the facet's normal, which keeps one
                // normal per triangle for FacetNormal to look up by t.
                mesh->Stl.Normals.insert(mesh->Stl.Normals.end(), normal, normal + 3);
                mesh->TrianglePolygon.push_back(int32_t(mesh->PolygonCount));
            }
            ++mesh->PolygonCount;
            mesh->PolygonsSplit += k > 3 ? 1 : 0;
            ProgressTick(&r.Progress, uint64_t(r.Words.At - r.Start));
        }
        // Reached with and without "endsolid", so a solid cut short at a facet boundary keeps the
        // triangles read so far.
        solid.TriangleCount = mesh->TriangleCount() - solid.FirstTriangle;
        mesh->Stl.Solids.push_back(solid);
        if (!closed) {
            mesh->Warnings.push_back(LineMessage(r.Name, r.Words.Line, "the file ends without \"endsolid\""));
            break;
        }
    }
    if (crossed > 0) {
        mesh->Warnings.push_back(LineMessage(r.Name, first_crossed_line, CrossingWarning("facet", first_crossed, crossed)));
    }
    // Text holds no attributes; one zero per triangle keeps the array in step, as WriteStl's size
    // test expects.
    mesh->Stl.Attributes.assign(mesh->TriangleCount(), 0);
    mesh->Format = MeshFormat::StlAscii;
    ProgressFinish(&r.Progress);
    return true;
}

// bytes points at the body's own header; base is that body's offset in the file and serves
// progress only. The caller must have checked that count facets fit. Vertex and polygon numbers
// continue from what mesh already holds, so bodies can be appended one after another.
void ReadBinaryBody(const uint8_t* bytes, uint32_t count, MeshFile* mesh, ProgressTicker* progress, size_t base) {
    for (uint32_t t = 0; t < count; ++t) {
        // t is widened before the product, which could pass 32 bits. Facet 2 starts at 84 + 100 =
        // 184.
        const uint8_t* facet = bytes + kHeaderSize + 4 + size_t(t) * kFacetSize;
        float values[12];
        for (size_t i = 0; i < 12; ++i) {
            values[i] = LoadF32Le(facet + 4 * i);
        }
        mesh->Stl.Normals.insert(mesh->Stl.Normals.end(), values, values + 3);
        const int32_t first = int32_t(mesh->Positions.size() / 3);
        mesh->Positions.insert(mesh->Positions.end(), values + 3, values + 12);
        mesh->Triangles.insert(mesh->Triangles.end(), {first, first + 1, first + 2});
        mesh->TrianglePolygon.push_back(int32_t(mesh->PolygonCount++));
        // Low byte first: 0x34 followed by 0x12 gives 0x1234.
        mesh->Stl.Attributes.push_back(uint16_t(facet[48] | facet[49] << 8));
        if ((t & 0xFFF) == 0) {
            ProgressTick(progress, base + size_t(t) * kFacetSize);
        }
    }
}

// Needs at least 84 bytes, which ReadStlInto checks, since the count is read from offset 80 at
// once.
bool ReadBinaryStl(const uint8_t* bytes, size_t size, MeshFile* mesh, std::string* error, const MeshProgress* progress) {
    const char* name = mesh->Name.c_str();
    const uint32_t count = LoadU32Le(bytes + kHeaderSize);
    // Worked out in 64 bits, so that even the largest 32-bit count cannot wrap and slip past the
    // size test.
    const uint64_t needed = kHeaderSize + 4 + uint64_t(count) * kFacetSize;
    if (needed > size) {
        // How many whole facets are there: 484 bytes leave room for (484 - 84) / 50 = 8.
        const uint64_t room = (size - kHeaderSize - 4) / kFacetSize;
        *error = OffsetMessage(name, kHeaderSize,
                               "the header declares " + std::to_string(count) + " triangles (" +
                                   std::to_string(needed) + " bytes) but the file holds " + std::to_string(room) +
                                   " (" + std::to_string(size) + " bytes)");
        return false;
    }
    // What follows the first body: more whole bodies back to back, or bytes
    // to read past.
    std::vector<size_t> bodies = {0};
    uint64_t total = count;
    uint64_t end = needed;
    // end never passes size and grows by at least 84 each turn, so the loop ends. A body is taken
    // only when all of its facets fit.
    while (end + kHeaderSize + 4 <= size) {
        const uint32_t more = LoadU32Le(bytes + end + kHeaderSize);
        const uint64_t next = end + kHeaderSize + 4 + uint64_t(more) * kFacetSize;
        if (next > size) {
            break;
        }
        bodies.push_back(size_t(end));
        total += more;
        end = next;
    }
    // Further bodies count only if they fill the file to its last byte. Two bodies of two facets
    // take 184 + 184 = 368 bytes: a file of 368 gives four triangles, but one of 370 gives the
    // first two and a warning about 186 ignored bytes.
    if (end != size) {
        bodies.resize(1);
        total = count;
        mesh->Warnings.push_back(OffsetMessage(name, needed,
                                               std::to_string(size - needed) +
                                                   " bytes after the last triangle were ignored"));
    } else if (bodies.size() > 1) {
        mesh->Warnings.push_back(FileMessage(name, "holds " + std::to_string(bodies.size()) +
                                                       " binary STL bodies back to back; all were read as one mesh"));
    }
    // Stands before the reservations and the reading, as ReadBinaryBody makes int32 vertex numbers
    // without a test of its own.
    if (total > kMaxTriangles) {
        *error = OffsetMessage(name, kHeaderSize, std::to_string(total) + " triangles are more than a mesh can hold");
        return false;
    }
    ProgressTicker ticker;
    ProgressStart(&ticker, progress, size);
    // Only the first body's header is kept; WriteStl puts it back when writing binary.
    mesh->Stl.Header.assign(reinterpret_cast<const char*>(bytes), kHeaderSize);
    mesh->Positions.reserve(size_t(total) * 9);
    mesh->Triangles.reserve(size_t(total) * 3);
    mesh->TrianglePolygon.reserve(size_t(total));
    mesh->Stl.Normals.reserve(size_t(total) * 3);
    mesh->Stl.Attributes.reserve(size_t(total));
    for (const size_t body : bodies) {
        ReadBinaryBody(bytes + body, LoadU32Le(bytes + body + kHeaderSize), mesh, &ticker, body);
    }
    mesh->Format = MeshFormat::StlBinary;
    ProgressFinish(&ticker);
    return true;
}

// The normal a facet is written with: as read when its corners did not move.
void FacetNormal(const MeshFile& mesh, size_t t, const float* const* corners, float* normal) {
    // Without exactly one stored normal per triangle there is nothing to look up by t, so the
    // normal is computed as if the corners had moved.
    bool moved = mesh.Stl.Normals.size() != 3 * mesh.TriangleCount();
    for (int c = 0; c < 3 && !moved; ++c) {
        moved = !SamePosition(corners[c], &mesh.Positions[3 * size_t(mesh.Triangles[3 * t + c])]);
    }
    if (moved) {
        TriangleNormal(corners[0], corners[1], corners[2], normal);
    } else {
        // Copied as it stands, so a zero or non-unit normal from the file is written back
        // unchanged.
        std::memcpy(normal, &mesh.Stl.Normals[3 * t], 3 * sizeof(float));
    }
}

// The corners of triangle t after the weld and the normal to write with them.
void FacetToWrite(const MeshFile& mesh, const WeldView& view, size_t t, const float** corners, float* normal) {
    // The view lists its triangles under the mesh's own numbers, dropped ones included. The
    // pointers lead into view.Positions and last only as long as that does.
    for (size_t c = 0; c < 3; ++c) {
        corners[c] = view.Positions + 3 * size_t(view.Triangles[3 * t + c]);
    }
    FacetNormal(mesh, t, corners, normal);
}

void AppendTriple(std::string* out, const char* keyword, const float* v) {
    *out += keyword;
    for (int i = 0; i < 3; ++i) {
        out->push_back(' ');
        AppendShortest(out, v[i]);
    }
    out->push_back('\n');
}

void WriteAsciiSolid(const MeshFile& mesh, const WeldView& view, const StlSolid& solid, std::string* out,
                     ProgressTicker* ticker) {
    *out += solid.Name.empty() ? "solid\n" : "solid " + solid.Name + "\n";
    // t runs over the mesh's numbering, so the solid's range stays right when some of its
    // triangles are dropped. A facet that was split on reading comes out as several facets of
    // three corners.
    for (size_t t = solid.FirstTriangle; t < solid.FirstTriangle + solid.TriangleCount; ++t) {
        if (!KeepsTriangle(view, t)) {
            continue;
        }
        const float* corners[3];
        float normal[3];
        FacetToWrite(mesh, view, t, corners, normal);
        AppendTriple(out, "  facet normal", normal);
        *out += "    outer loop\n";
        for (const float* corner : corners) {
            AppendTriple(out, "      vertex", corner);
        }
        *out += "    endloop\n  endfacet\n";
        ProgressTick(ticker, out->size());
    }
    *out += solid.EndName.empty() ? "endsolid\n" : "endsolid " + solid.EndName + "\n";
}

}  // namespace

namespace {

// A file of 184 bytes whose count is 2 fits 84 + 2 * 50 and is binary whatever its header says.
// The text test comes next, and the binary reader takes the rest.
bool ReadStlInto(const char* text, size_t size, MeshFile* mesh, std::string* error, const MeshProgress* progress) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    // The size formula decides first: a binary header may start with "solid".
    const bool exact_binary =
        size >= kHeaderSize + 4 && kHeaderSize + 4 + uint64_t(LoadU32Le(bytes + kHeaderSize)) * kFacetSize == size;
    if (size == 0) {
        *error = FileMessage(mesh->Name.c_str(), "the file is empty");
        return false;
    }
    if (!exact_binary && LooksLikeAsciiStl(text, size)) {
        return ReadAsciiStl(text, size, mesh, error, progress);
    }
    // The size does not fit the count here, so ReadBinaryStl either fails for too few bytes or
    // deals with what follows the first body.
    if (size >= kHeaderSize + 4) {
        return ReadBinaryStl(bytes, size, mesh, error, progress);
    }
    *error = FileMessage(mesh->Name.c_str(), "not an STL file: " + std::to_string(size) +
                                                 " bytes are too few for a binary STL (84 at least) and the text "
                                                 "does not start with \"solid\"");
    return false;
}

}  // namespace

bool ReadStl(const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
             const MeshProgress* progress) {
    return ReadWith(ReadStlInto, data, size, name, mesh, error, progress);
}

// Clears *out first; when it returns false, nothing has been appended.
bool WriteStl(const MeshFile& mesh, const WeldView& view, bool ascii, std::string* out, std::string* error,
              const MeshProgress* progress) {
    out->clear();
    const size_t triangles = mesh.TriangleCount();
    // Counted ahead because the binary count stands before the facets, and the reservations and
    // progress totals need it too.
    size_t kept = 0;
    for (size_t t = 0; t < triangles; ++t) {
        kept += KeepsTriangle(view, t) ? 1 : 0;
    }
    ProgressTicker ticker;
    if (ascii) {
        ProgressStart(&ticker, progress, uint64_t(kept) * 200);
        out->reserve(kept * 200);
        // Solids are ranges of triangles recorded by the text reader; a mesh from elsewhere, or
        // without solids, becomes a single solid named "mesh".
        if (mesh.Format == MeshFormat::StlAscii && !mesh.Stl.Solids.empty()) {
            for (const StlSolid& solid : mesh.Stl.Solids) {
                WriteAsciiSolid(mesh, view, solid, out, &ticker);
            }
        } else {
            WriteAsciiSolid(mesh, view, StlSolid{"mesh", "mesh", 0, triangles}, out, &ticker);
        }
        // The total was an estimate of 200 bytes per facet; the true length replaces it before
        // progress is finished.
        ticker.Total = out->size();
        ProgressFinish(&ticker);
        return true;
    }
    // The count field has 32 bits.
    if (kept > 0xFFFFFFFFu) {
        *error = FileMessage(mesh.Name.c_str(), "too many triangles for a binary STL");
        return false;
    }
    ProgressStart(&ticker, progress, kHeaderSize + 4 + uint64_t(kept) * kFacetSize);
    out->reserve(kHeaderSize + 4 + kept * kFacetSize);
    std::string header = mesh.Stl.Header;
    // A header of exactly 80 bytes is written back unchanged; any other length would shift the
    // count and all facets.
    if (header.size() != kHeaderSize) {
        // Not "solid ...": readers that look at the first word would take it for text.
        header = "binary STL";
        header.resize(kHeaderSize, ' ');
    }
    *out += header;
    // The kept triangles, not all of them: the file then has exactly 84 + 50 * kept bytes, which
    // is what ReadStlInto tests for.
    StoreU32Le(AppendBytes(out, 4), uint32_t(kept));
    // Attributes are looked up by t, so they are used only when there is one per triangle;
    // otherwise zeros are written.
    const bool attributes = mesh.Stl.Attributes.size() == triangles;
    for (size_t t = 0; t < triangles; ++t) {
        if (!KeepsTriangle(view, t)) {
            continue;
        }
        const float* corners[3];
        float normal[3];
        FacetToWrite(mesh, view, t, corners, normal);
        // Points into *out, so the record is filled before the string grows again.
        uint8_t* facet = AppendBytes(out, kFacetSize);
        for (size_t i = 0; i < 3; ++i) {
            StoreF32Le(facet + 4 * i, normal[i]);
        }
        for (size_t c = 0; c < 3; ++c) {
            for (size_t i = 0; i < 3; ++i) {
                // The normal takes the first 12 bytes and each corner 12 more: y of corner 2 is at
                // 12 + 24 + 4 = 40.
                StoreF32Le(facet + 12 + 12 * c + 4 * i, corners[c][i]);
            }
        }
        const uint16_t attribute = attributes ? mesh.Stl.Attributes[t] : 0;
        // Low byte first, the reverse of how ReadBinaryBody joins the two.
        facet[48] = uint8_t(attribute);
        facet[49] = uint8_t(attribute >> 8);
        if ((t & 0xFFF) == 0) {
            ProgressTick(&ticker, out->size());
        }
    }
    ProgressFinish(&ticker);
    return true;
}
