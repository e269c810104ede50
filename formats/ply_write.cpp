/*
 * Serialises a welded mesh as PLY text or bytes. A mesh read from PLY is written back in its own
 * format: header lines are replayed with new vertex and face counts, then each element's records
 * follow in declaration order, so properties the weld does not touch are carried over. A mesh from
 * another format gets a minimal little-endian file with float positions and triangle indices.
 * Vertex and face records go through one writer, which either places bytes directly in the output
 * or builds a record and prints it as text. The counts in the header must match the records
 * written later, so kept triangles are counted first with the same test that filters them.
 */
#include <cstring>

#include "format_numbers.h"
#include "ply_format.h"
#include "ply_values.h"

namespace {

// Used in pairs: Begin(n) hands out n bytes to fill, then Finish completes the record. The pointer
// from Begin holds only until the next Begin, since growing the buffer may move it. For a binary
// file Finish has nothing to do, because the bytes are already in the output.
struct PlyWriter {
    std::string* Out;
    bool Ascii;
    bool Big;
    const std::string* LineEnd;
    std::vector<uint8_t> Record;  // ASCII: the record being built, little endian
    ProgressTicker Ticker;

    // Room for a record of n bytes: at the end of the output for a binary
    // file, in Record for an ASCII one (printed by Finish).
    uint8_t* Begin(size_t n) {
        if (Ascii) {
            Record.resize(n);
            return Record.data();
        }
        return AppendBytes(Out, n);
    }

    // Decodes the record property by property, advancing p by the stored sizes, and prints it as
    // one line. A list prints its count before its items: a uchar count of 3 with the items 4, 5,
    // 6 becomes "3 4 5 6". An empty list prints just "0".
    void Finish(const PlyElement& element) {
        if (!Ascii) {
            return;
        }
        const uint8_t* p = Record.data();
        bool first = true;
        for (const PlyProperty& property : element.Properties) {
            size_t items = 1;
            if (property.IsList) {
                // The byte order is fixed to little endian here because Record is built that way
                // for ASCII output.
                const int64_t count = PlyLoadInteger(p, property.CountType, false);
                Separate(&first);
                AppendInteger(Out, count);
                p += PlyTypeSize(property.CountType);
                items = size_t(count);
            }
            for (size_t i = 0; i < items; ++i) {
                Separate(&first);
                if (property.Type == PlyType::Float32) {
                    // Copied rather than read through a cast pointer: values are packed without
                    // padding, so p need not be aligned for a float.
                    float v;
                    std::memcpy(&v, p, sizeof v);
                    AppendShortest(Out, v);
                } else if (property.Type == PlyType::Float64) {
                    double v;
                    std::memcpy(&v, p, sizeof v);
                    AppendShortest(Out, v);
                } else {
                    AppendInteger(Out, PlyLoadInteger(p, property.Type, false));
                }
                p += PlyTypeSize(property.Type);
            }
        }
        *Out += *LineEnd;
    }

    // Puts the space before every value but the first, so a line has no trailing space and a
    // record without properties gives an empty line.
    void Separate(bool* first) {
        if (!*first) {
            Out->push_back(' ');
        }
        *first = false;
    }
};

// An unchanged count returns the line exactly as it was read, keeping its spacing; otherwise the
// line is rebuilt from the element's name.
std::string CountLine(const std::string& original, const PlyElement& element, uint64_t count) {
    if (count == element.Count) {
        return original;
    }
    return "element " + element.Name + " " + std::to_string(count);
}

// Writes one record per welded vertex, copied whole from its source vertex so that colours,
// normals or other properties come along. Only the coordinates may then be overwritten, in place.
void WriteVertices(const MeshFile& mesh, const WeldView& view, const PlyElement& vertex, PlyWriter* w) {
    const PlyDetails& ply = mesh.Ply;
    for (size_t j = 0; j < view.VertexCount; ++j) {
        const size_t s = size_t(view.SourceVertex[j]);
        // Sizes are taken per record because a vertex may hold lists of differing length.
        const size_t n = PlyRecordSize(vertex, s);
        const uint8_t* source = PlyRecordAt(vertex, s);
        uint8_t* record = w->Begin(n);
        std::memcpy(record, source, n);
        // Only a coordinate that moved is rewritten: a double that did not
        // keeps all its digits.
        const float* now = view.Positions + 3 * j;
        const float* was = &mesh.Positions[3 * s];
        for (int axis = 0; axis < 3; ++axis) {
            // Compares bits, not values: 0.0 and -0.0 count as different and are rewritten, while
            // a NaN with the same bits is left alone.
            if (std::memcmp(&now[axis], &was[axis], sizeof(float)) != 0) {
                const size_t index = size_t(ply.PositionProperty[axis]);
                // The offset is worked out from the source record but applied to the copy; this
                // holds because storing a coordinate never changes the size of the record.
                PlyStoreReal(record + PlyPropertyOffset(vertex, source, index, w->Big), vertex.Properties[index].Type,
                             w->Big, double(now[axis]));
            }
        }
        w->Finish(vertex);
        // Reports progress once every 4096 vertices.
        if ((j & 0xFFF) == 0) {
            ProgressTick(&w->Ticker, w->Out->size());
        }
    }
}

// Builds the record of triangle t of a face with per-corner lists into
// record: property by property, the corners as the weld gives them, a
// per-corner list with the values of the triangle's three corners, anything
// else as the face had it.
void BuildSplitRecord(const MeshFile& mesh, const WeldView& view, const PlyElement& face, size_t t, bool big,
                      std::vector<uint8_t>* record) {
    const PlyDetails& ply = mesh.Ply;
    const uint8_t* p = PlyRecordAt(face, size_t(mesh.TrianglePolygon[t]));
    record->clear();
    for (size_t i = 0; i < face.Properties.size(); ++i) {
        const PlyProperty& property = face.Properties[i];
        const size_t item = PlyTypeSize(property.Type);
        if (!property.IsList) {
            record->insert(record->end(), p, p + item);
            p += item;
            continue;
        }
        const size_t count_size = PlyTypeSize(property.CountType);
        const auto count = size_t(PlyLoadInteger(p, property.CountType, big));
        const uint8_t* items = p + count_size;
        // The corner list holds one index per corner. For another list, 0 means its values do not
        // belong to corners, so it is copied unchanged below.
        const size_t per_corner = int(i) == ply.CornerProperty ? 1 : property.ValuesPerCorner;
        if (per_corner == 0 || count == 0) {
            record->insert(record->end(), p, items + count * item);
        } else {
            // Kept as an offset, since the resize may move the buffer; the pointer is taken only
            // afterwards.
            const size_t at = record->size();
            record->resize(at + count_size + 3 * per_corner * item);
            uint8_t* out = record->data() + at;
            // The new count covers three corners: with 2 values per corner, a quad's list of 8
            // becomes a list of 6.
            PlyStoreInteger(out, property.CountType, big, int64_t(3 * per_corner));
            out += count_size;
            for (size_t c = 0; c < 3; ++c) {
                if (int(i) == ply.CornerProperty) {
                    PlyStoreInteger(out + c * item, property.Type, big, view.Triangles[3 * t + c]);
                } else {
                    // Which corner of the original polygon this triangle corner was. For corners
                    // 0, 2, 3 of a quad with 2 values each, items 0-1, 4-5 and 6-7 are copied.
                    const size_t corner = ply.FaceCorner[3 * t + c];
                    std::memcpy(out + c * per_corner * item, items + corner * per_corner * item, per_corner * item);
                }
            }
        }
        // Steps over the list as stored in the source, whose length may differ from the one just
        // written.
        p = items + count * item;
    }
}

// Writes one face record per kept triangle, so a polygon split into several triangles has its
// other properties repeated in each. When FaceCorner is filled, records are rebuilt property by
// property; otherwise only the corner list changes, and the bytes on either side are copied as
// blocks.
void WriteFaces(const MeshFile& mesh, const WeldView& view, const PlyElement& face, PlyWriter* w) {
    const PlyDetails& ply = mesh.Ply;
    if (!ply.FaceCorner.empty()) {
        std::vector<uint8_t> record;
        for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
            if (KeepsTriangle(view, t)) {
                BuildSplitRecord(mesh, view, face, t, w->Big, &record);
                // The record is built apart and copied in because its size is known only once it
                // is complete, while Begin needs the size up front.
                std::memcpy(w->Begin(record.size()), record.data(), record.size());
                w->Finish(face);
            }
            if ((t & 0xFFF) == 0) {
                ProgressTick(&w->Ticker, w->Out->size());
            }
        }
        return;
    }
    const size_t corner_index = size_t(ply.CornerProperty);
    const PlyProperty& corners = face.Properties[corner_index];
    const size_t count_size = PlyTypeSize(corners.CountType);
    const size_t item = PlyTypeSize(corners.Type);
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
        if (!KeepsTriangle(view, t)) {
            continue;
        }
        const size_t polygon = size_t(mesh.TrianglePolygon[t]);
        const uint8_t* source = PlyRecordAt(face, polygon);
        // Splits the source record into the bytes before the corner list, the list itself, and the
        // bytes after it.
        const size_t before = PlyPropertyOffset(face, source, corner_index, w->Big);
        const size_t list = PlyPropertySize(face, source + before, corner_index, w->Big);
        const size_t after = PlyRecordSize(face, polygon) - before - list;
        // The list always shrinks or grows to three corners: a quad with a uchar count and int
        // indices takes 1 + 16 = 17 bytes in the source and 1 + 12 = 13 here.
        const size_t triangle_list = count_size + 3 * item;
        uint8_t* record = w->Begin(before + triangle_list + after);
        std::memcpy(record, source, before);
        PlyStoreInteger(record + before, corners.CountType, w->Big, 3);
        for (int c = 0; c < 3; ++c) {
            PlyStoreInteger(record + before + count_size + size_t(c) * item, corners.Type, w->Big,
                            view.Triangles[3 * t + size_t(c)]);
        }
        std::memcpy(record + before + triangle_list, source + before + list, after);
        w->Finish(face);
        if ((t & 0xFFF) == 0) {
            ProgressTick(&w->Ticker, w->Out->size());
        }
    }
}

// Writes fixed-size records: 12 bytes per vertex (three floats) and 13 per face (a count byte and
// three 4-byte indices). Four vertices and two triangles take 48 + 26 = 74 bytes after the header.
bool WritePlainPly(const MeshFile& mesh, const WeldView& view, std::string* out, const MeshProgress* progress) {
    size_t kept = 0;
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
        kept += KeepsTriangle(view, t) ? 1 : 0;
    }
    *out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(view.VertexCount) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(kept) +
           "\nproperty list uchar int vertex_indices\nend_header\n";
    ProgressTicker ticker;
    // At this point out holds just the header, so the total is the exact final size.
    ProgressStart(&ticker, progress, out->size() + 12 * view.VertexCount + 13 * kept);
    out->reserve(out->size() + 12 * view.VertexCount + 13 * kept);
    // This pointer must not be used once faces are appended, so all positions are stored first.
    uint8_t* p = AppendBytes(out, 12 * view.VertexCount);
    for (size_t c = 0; c < 3 * view.VertexCount; ++c) {
        StoreF32Le(p + 4 * c, view.Positions[c]);
    }
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
        if (KeepsTriangle(view, t)) {
            uint8_t* face = AppendBytes(out, 13);
            face[0] = 3;
            for (size_t c = 0; c < 3; ++c) {
                StoreU32Le(face + 1 + 4 * c, uint32_t(view.Triangles[3 * t + c]));
            }
        }
    }
    ProgressFinish(&ticker);
    return true;
}

}  // namespace

bool WritePly(const MeshFile& mesh, const WeldView& view, std::string* out, std::string* error,
              const MeshProgress* progress) {
    (void)error;
    const bool from_ply = mesh.Format == MeshFormat::PlyAscii || mesh.Format == MeshFormat::PlyBinaryLittleEndian ||
                          mesh.Format == MeshFormat::PlyBinaryBigEndian;
    if (!from_ply) {
        return WritePlainPly(mesh, view, out, progress);
    }
    const PlyDetails& ply = mesh.Ply;
    // Counted before anything is written, because the face count stands in the header, ahead of
    // the records.
    size_t kept = 0;
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
        kept += KeepsTriangle(view, t) ? 1 : 0;
    }
    out->clear();
    // A guess at the output size, for reserving and for progress: text is taken as three
    // characters per stored byte, binary as one. The reserve adds a quarter and 1024 bytes,
    // leaving room for the header.
    size_t estimate = 0;
    for (const PlyElement& element : ply.Elements) {
        estimate += element.Data.size() * (mesh.Format == MeshFormat::PlyAscii ? 3 : 1);
    }
    out->reserve(estimate + estimate / 4 + 1024);
    PlyWriter w{out, mesh.Format == MeshFormat::PlyAscii, mesh.Format == MeshFormat::PlyBinaryBigEndian,
                &ply.LineEnd, {}, {}};
    ProgressStart(&w.Ticker, progress, estimate);
    if (ply.ByteOrderMark) {
        *out += "\xEF\xBB\xBF";
    }
    // Replays each header line, so comments, property declarations and the format line stay as
    // read. Only a line that declares the vertex or face element can change.
    for (size_t line = 0; line < ply.HeaderLines.size(); ++line) {
        std::string text = ply.HeaderLines[line];
        for (size_t e = 0; e < ply.Elements.size(); ++e) {
            if (ply.Elements[e].HeaderLine != line) {
                continue;
            }
            if (int(e) == ply.VertexElement) {
                text = CountLine(text, ply.Elements[e], view.VertexCount);
            } else if (int(e) == ply.FaceElement) {
                text = CountLine(text, ply.Elements[e], kept);
            }
        }
        *out += text;
        *out += ply.LineEnd;
    }
    // Records must come in the order the header declares the elements, since PLY data carries no
    // markers between them.
    for (size_t e = 0; e < ply.Elements.size(); ++e) {
        const PlyElement& element = ply.Elements[e];
        if (int(e) == ply.VertexElement) {
            WriteVertices(mesh, view, element, &w);
        } else if (int(e) == ply.FaceElement) {
            WriteFaces(mesh, view, element, &w);
        } else if (!w.Ascii) {
            // Data is already in the file's own byte order, so the whole element is copied at
            // once.
            out->append(reinterpret_cast<const char*>(element.Data.data()), element.Data.size());
        } else {
            // Text has to be produced record by record, as each one becomes a line of its own.
            for (size_t r = 0; r < size_t(element.Count); ++r) {
                const size_t n = PlyRecordSize(element, r);
                uint8_t* record = w.Begin(n);
                if (n > 0) {  // an element may declare no properties
                    std::memcpy(record, PlyRecordAt(element, r), n);
                }
                w.Finish(element);
            }
        }
    }
    // Replaces the estimate with the real size, so that the final report is measured against what
    // was written.
    w.Ticker.Total = out->size();
    ProgressFinish(&w.Ticker);
    return true;
}
