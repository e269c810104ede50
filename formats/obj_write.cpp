/*
 * Turns a welded mesh into OBJ text. For a mesh read from OBJ, WriteObj replays the recorded
 * statements in file order, copying kept text and regenerating vertices, loose elements and faces
 * with the view's numbering. A mesh of another format goes through WritePlainObj, which emits bare
 * positions and triangles. Two cursors, next_vertex and next_triangle, only move forward while the
 * statements pass, so the triangles must be stored in the order of their face statements.
 * AppendVertex and AppendCorner build the lines for both paths.
 */
#include "format_numbers.h"
#include "obj_format.h"
#include "obj_numbers.h"

// Tries the shortest decimal first and parses it back; if the parser would not return value, the
// text is cut back to at and written again by AppendFloat9. Earlier output stays untouched.
void AppendObjNumber(std::string* out, float value) {
    const size_t at = out->size();
    AppendShortest(out, value);
    if (!ReadsBackThroughTinyobj(out->data() + at, out->data() + out->size(), value)) {
        out->resize(at);
        AppendFloat9(out, value);
    }
}

namespace {

void AppendVertex(std::string* out, const float* p, const char* tail_begin, const char* tail_end,
                  const std::string& line_end) {
    out->push_back('v');
    for (int i = 0; i < 3; ++i) {
        out->push_back(' ');
        AppendObjNumber(out, p[i]);
    }
    // The plain path passes a null range here, which appends nothing.
    out->append(tail_begin, tail_end);
    *out += line_end;
}

// One corner of an "f" line: v, v/vt, v//vn or v/vt/vn (one-based).
void AppendCorner(std::string* out, int32_t v, int32_t vt, int32_t vn) {
    out->push_back(' ');
    // Widened before adding one, so an index of INT32_MAX does not overflow.
    AppendInteger(out, int64_t(v) + 1);
    // A negative index means absent. With v=4, vt=-1, vn=6 this slash and the one in the vn branch
    // make "5//7".
    if (vt >= 0 || vn >= 0) {
        out->push_back('/');
        if (vt >= 0) {
            AppendInteger(out, int64_t(vt) + 1);
        }
        if (vn >= 0) {
            out->push_back('/');
            AppendInteger(out, int64_t(vn) + 1);
        }
    }
}

// Equal neighbours pass; one step backwards is enough to give up writing vertices at their old
// places, because the forward cursor in WriteObj could never return for a skipped source.
bool KeepsOrder(const WeldView& view) {
    for (size_t j = 1; j < view.VertexCount; ++j) {
        if (view.SourceVertex[j] < view.SourceVertex[j - 1]) {
            return false;
        }
    }
    return true;
}

void WritePlainObj(const MeshFile& mesh, const WeldView& view, std::string* out) {
    for (size_t j = 0; j < view.VertexCount; ++j) {
        AppendVertex(out, view.Positions + 3 * j, nullptr, nullptr, "\n");
    }
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
        if (KeepsTriangle(view, t)) {
            out->push_back('f');
            for (int c = 0; c < 3; ++c) {
                AppendCorner(out, view.Triangles[3 * t + size_t(c)], -1, -1);
            }
            out->push_back('\n');
        }
    }
}

}  // namespace

bool WriteObj(const MeshFile& mesh, const WeldView& view, std::string* out, const MeshProgress* progress) {
    out->clear();
    const ObjDetails& obj = mesh.Obj;
    ProgressTicker ticker;
    ProgressStart(&ticker, progress, obj.Text.size() + 40 * view.VertexCount + 30 * mesh.TriangleCount());
    out->reserve(size_t(ticker.Total));
    if (mesh.Format != MeshFormat::Obj) {
        WritePlainObj(mesh, view, out);
        // The starting total was an estimate, so the real size replaces it before finishing.
        ticker.Total = out->size();
        ProgressFinish(&ticker);
        return true;
    }
    if (obj.ByteOrderMark) {
        *out += "\xEF\xBB\xBF";
    }
    const bool in_place = KeepsOrder(view);
    const std::string& line_end = obj.LineEnd;
    size_t next_vertex = 0;    // the next output vertex to write
    size_t next_triangle = 0;  // the next triangle to write
    bool wrote_vertices = false;
    for (const ObjStatement& statement : obj.Statements) {
        switch (statement.Type) {
            case ObjStatement::Text:
                out->append(obj.Text, obj.TextStart[statement.Index],
                            obj.TextStart[statement.Index + 1] - obj.TextStart[statement.Index]);
                *out += line_end;
                break;
            case ObjStatement::Vertex: {
                // When the order changed, the first vertex statement writes the whole block and
                // later ones write nothing.
                if (!in_place && wrote_vertices) {
                    break;
                }
                wrote_vertices = true;
                // In place, a source vertex absent from the view matches nothing, so its line
                // disappears.
                while (next_vertex < view.VertexCount &&
                       (!in_place || size_t(view.SourceVertex[next_vertex]) == statement.Index)) {
                    const size_t s = size_t(view.SourceVertex[next_vertex]);
                    AppendVertex(out, view.Positions + 3 * next_vertex, obj.VertexTails.data() + obj.VertexTailStart[s],
                                 obj.VertexTails.data() + obj.VertexTailStart[s + 1], line_end);
                    ++next_vertex;
                }
                break;
            }
            case ObjStatement::Loose: {
                // The text pieces with the renumbered vertices between them.
                const size_t first = obj.LooseStart[statement.Index];
                const size_t k = obj.LooseStart[statement.Index + 1] - first;
                // A statement with k corners owns k+1 text pieces, so pieces run one ahead per
                // earlier statement: after two statements of two corners, first is 4 and piece is
                // 6.
                const size_t piece = first + statement.Index;
                for (size_t c = 0; c <= k; ++c) {
                    if (c > 0) {
                        AppendInteger(out, int64_t(view.LooseCorners[first + c - 1]) + 1);
                    }
                    out->append(obj.LooseText, obj.LooseTextStart[piece + c],
                                obj.LooseTextStart[piece + c + 1] - obj.LooseTextStart[piece + c]);
                }
                *out += line_end;
                break;
            }
            case ObjStatement::Face:
                // A split polygon gives one line per kept triangle. Dropped triangles still
                // advance the cursor, or later faces would never match.
                while (next_triangle < mesh.TriangleCount() &&
                       size_t(mesh.TrianglePolygon[next_triangle]) == statement.Index) {
                    const size_t t = next_triangle++;
                    if (!KeepsTriangle(view, t)) {
                        continue;
                    }
                    out->push_back('f');
                    for (size_t c = 3 * t; c < 3 * t + 3; ++c) {
                        AppendCorner(out, view.Triangles[c], obj.CornerTexcoord[c], obj.CornerNormal[c]);
                    }
                    *out += line_end;
                }
                break;
        }
        ProgressTick(&ticker, out->size());
    }
    ticker.Total = out->size();
    ProgressFinish(&ticker);
    return true;
}
