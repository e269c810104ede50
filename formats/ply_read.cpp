// ReadPly: the header, the records of every element in their declared types,
// then positions and triangulated faces taken out of them.
#include <cmath>
#include <cstring>

#include "format_numbers.h"
#include "format_support.h"
#include "ply_values.h"

namespace {

// Line ends are not blanks here: the header is cut into lines beforehand, and AsciiBody tests for
// them itself.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A half-open range into text owned elsewhere. Header tokens point into a line that lives for one
// pass of the loop, so anything to be kept is copied out with assign.
struct Token {
    const char* Begin;
    const char* End;
    bool Is(const char* word) const {
        // The lengths are compared first, so memcmp never reads past the shorter of the two. The
        // match is exact and case-sensitive.
        return size_t(End - Begin) == std::strlen(word) && std::memcmp(Begin, word, size_t(End - Begin)) == 0;
    }
};

// Splits one header line into blank-separated words.
size_t SplitWords(const std::string& line, Token* words, size_t most) {
    size_t n = 0;
    const char* p = line.data();
    const char* end = p + line.size();
    // Stops once most words are stored; what follows on the line is not counted.
    while (p < end && n < most) {
        while (p < end && IsBlank(*p)) {
            ++p;
        }
        // Trailing blanks end up here; without this test they would add an empty word and upset
        // the word counts that ReadHeader checks.
        if (p == end) {
            break;
        }
        const char* begin = p;
        while (p < end && !IsBlank(*p)) {
            ++p;
        }
        words[n++] = Token{begin, p};
    }
    return n;
}

// BodyStart is a byte offset from the start of the file, any byte order mark included. Lines
// counts the end_header line too, so an ASCII body begins on line Lines + 1.
struct HeaderResult {
    size_t BodyStart;
    size_t Lines;
};

// Takes one line per pass, stores it in HeaderLines and acts on its first word. Elements collect
// in declaration order, which is also the order in which ReadPlyInto reads their records. Returns
// false with a message at the first line it cannot accept.
bool ReadHeader(const char* text, size_t size, MeshFile* mesh, HeaderResult* result, std::string* error) {
    const char* name = mesh->Name.c_str();
    PlyDetails& ply = mesh->Ply;
    bool have_format = false;
    size_t at = ByteOrderMark(text, size);  // offsets in messages stay the file's
    ply.ByteOrderMark = at > 0;
    size_t line_number = 0;
    for (;;) {
        // Also reached when the last line has no newline and is not end_header, because at is then
        // set to size.
        if (at >= size) {
            *error = LineMessage(name, line_number, "the header has no \"end_header\" line");
            return false;
        }
        const char* newline = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        const size_t line_end = newline != nullptr ? size_t(newline - text) : size;
        ++line_number;
        std::string line(text + at, line_end - at);
        // The carriage return is dropped from the stored line, so HeaderLines holds text without
        // line ends.
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) {
            line.pop_back();
        }
        if (line_number == 1) {
            if (line != "ply") {
                *error = LineMessage(name, 1, "not a PLY file: the first line is not \"ply\"");
                return false;
            }
            // The first line alone decides the line end remembered for the file; later lines may
            // differ and are still read.
            ply.LineEnd = crlf ? "\r\n" : "\n";
        }
        at = newline != nullptr ? line_end + 1 : size;
        // Six is one more than the longest declaration accepted below, a list property with five
        // words, so a surplus word still shows up in n and is refused.
        Token words[6];
        const size_t n = SplitWords(line, words, 6);
        auto fail = [&](const std::string& what) {
            *error = LineMessage(name, line_number, what);
            return false;
        };
        // Blank lines fall in here as well. They are still stored below, which keeps HeaderLines
        // in step with the line numbers.
        if (line_number == 1 || n == 0 || words[0].Is("comment") || words[0].Is("obj_info")) {
            // kept as they are
        } else if (words[0].Is("format")) {
            if (n < 2) {
                return fail("the format line names no format");
            }
            if (words[1].Is("ascii")) {
                mesh->Format = MeshFormat::PlyAscii;
            } else if (words[1].Is("binary_little_endian")) {
                mesh->Format = MeshFormat::PlyBinaryLittleEndian;
            } else if (words[1].Is("binary_big_endian")) {
                mesh->Format = MeshFormat::PlyBinaryBigEndian;
            } else {
                return fail("unknown format " + QuoteToken(words[1].Begin, words[1].End));
            }
            have_format = true;
        } else if (words[0].Is("element")) {
            int64_t count = 0;
            // A negative count must be refused before the cast to uint64_t, where -1 would turn
            // into an enormous record count.
            if (n != 3 || !ParseInt64Token(words[2].Begin, words[2].End, &count) || count < 0) {
                return fail("an element line needs a name and a count");
            }
            PlyElement element;
            element.Name.assign(words[1].Begin, words[1].End);
            element.Count = uint64_t(count);
            element.HeaderLine = ply.HeaderLines.size();
            // A placeholder until FindMeshProperties has seen the complete property list.
            element.FixedSize = 0;
            ply.Elements.push_back(element);
        } else if (words[0].Is("property")) {
            // A property belongs to the element declared last, so there has to be one.
            if (ply.Elements.empty()) {
                return fail("a property before any element");
            }
            // CountType has a meaning for lists alone; a scalar keeps this initial value.
            PlyProperty property{std::string(), PlyType::UInt8, false, PlyType::UInt8};
            size_t name_word = 2;
            if (n >= 2 && words[1].Is("list")) {
                if (n != 5) {
                    return fail("a list property needs a count type, an item type and a name");
                }
                property.IsList = true;
                // The length must be an integer type: the binary reader loads it with
                // PlyLoadInteger, and ParseAsciiValue sets its integer result for integer types
                // only.
                if (!PlyTypeFromName(words[2].Begin, words[2].End, &property.CountType) ||
                    !PlyTypeIsInteger(property.CountType)) {
                    return fail("unknown list count type " + QuoteToken(words[2].Begin, words[2].End));
                }
                if (!PlyTypeFromName(words[3].Begin, words[3].End, &property.Type)) {
                    return fail("unknown property type " + QuoteToken(words[3].Begin, words[3].End));
                }
                name_word = 4;
            } else {
                if (n != 3) {
                    return fail("a property needs a type and a name");
                }
                if (!PlyTypeFromName(words[1].Begin, words[1].End, &property.Type)) {
                    return fail("unknown property type " + QuoteToken(words[1].Begin, words[1].End));
                }
            }
            property.Name.assign(words[name_word].Begin, words[name_word].End);
            ply.Elements.back().Properties.push_back(property);
        } else if (words[0].Is("end_header")) {
            // The break skips the common push at the bottom of the loop, so the closing line is
            // stored here.
            ply.HeaderLines.push_back(line);
            break;
        } else {
            // Old exporters wrote lines such as "Created by ..." without
            // "comment": read past them, and write them back as they were.
            mesh->Warnings.push_back(
                LineMessage(name, line_number, "unknown header line " + QuoteToken(line.data(), line.data() + line.size()) +
                                                   " was skipped"));
        }
        ply.HeaderLines.push_back(line);
    }
    // The format line may stand anywhere before end_header, so its absence is known only now.
    // Without it the body's encoding would be undecided.
    if (!have_format) {
        *error = FileMessage(name, "the header has no format line");
        return false;
    }
    result->BodyStart = at;
    result->Lines = line_number;
    return true;
}

// Finds the vertex and face elements and the properties the mesh is made of.
bool FindMeshProperties(MeshFile* mesh, std::string* error) {
    PlyDetails& ply = mesh->Ply;
    // An index of -1 means not found. A file without a face element is accepted and leaves
    // FaceElement at -1, while a missing vertex element is an error.
    ply.VertexElement = -1;
    ply.FaceElement = -1;
    ply.CornerProperty = -1;
    for (size_t e = 0; e < ply.Elements.size(); ++e) {
        PlyElement& element = ply.Elements[e];
        size_t fixed = 0;
        for (const PlyProperty& p : element.Properties) {
            // One list makes the record length vary, so the sum is thrown away. FixedSize 0 then
            // tells the readers to keep RecordOffsets. Three floats and a uchar, with no list,
            // give 3 * 4 + 1 = 13.
            if (p.IsList) {
                fixed = 0;
                break;
            }
            fixed += PlyTypeSize(p.Type);
        }
        element.FixedSize = fixed;
        // Records without properties would take no bytes at all, which would break the limits both
        // body readers place on Count by assuming that a record takes up space in the file.
        if (element.Properties.empty() && element.Count > 0) {
            *error = LineMessage(mesh->Name.c_str(), element.HeaderLine + 1,
                                 "element \"" + element.Name + "\" has records but no properties");
            return false;
        }
        // The first element of each name is used. A second "vertex" or "face" element is treated
        // like any other extra element.
        if (element.Name == "vertex" && ply.VertexElement < 0) {
            ply.VertexElement = int(e);
        } else if (element.Name == "face" && ply.FaceElement < 0) {
            ply.FaceElement = int(e);
        }
    }
    if (ply.VertexElement < 0) {
        *error = FileMessage(mesh->Name.c_str(), "the header declares no vertex element");
        return false;
    }
    const PlyElement& vertex = ply.Elements[size_t(ply.VertexElement)];
    static const char* const kAxes[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        ply.PositionProperty[axis] = -1;
        for (size_t p = 0; p < vertex.Properties.size(); ++p) {
            // A list named "x" does not qualify, since a position needs exactly one value per
            // record.
            if (!vertex.Properties[p].IsList && vertex.Properties[p].Name == kAxes[axis]) {
                ply.PositionProperty[axis] = int(p);
            }
        }
        if (ply.PositionProperty[axis] < 0) {
            *error = LineMessage(mesh->Name.c_str(), vertex.HeaderLine + 1,
                                 std::string("the vertex element has no scalar property \"") + kAxes[axis] + "\"");
            return false;
        }
    }
    // Corner indices are stored as int32_t, so this limit is what makes the cast in CollectFaces
    // lossless.
    if (vertex.Count > uint64_t(INT32_MAX)) {
        *error = LineMessage(mesh->Name.c_str(), vertex.HeaderLine + 1, "more vertices than a mesh can hold");
        return false;
    }
    if (ply.FaceElement >= 0) {
        const PlyElement& face = ply.Elements[size_t(ply.FaceElement)];
        for (size_t p = 0; p < face.Properties.size(); ++p) {
            const PlyProperty& property = face.Properties[p];
            // The first integer list with either name is taken. A list of floats under the same
            // name is passed over, because corners are loaded as integers.
            if (property.IsList && PlyTypeIsInteger(property.Type) &&
                (property.Name == "vertex_indices" || property.Name == "vertex_index")) {
                ply.CornerProperty = int(p);
                break;
            }
        }
        // Checked even when the face element declares zero records.
        if (ply.CornerProperty < 0) {
            *error = LineMessage(mesh->Name.c_str(), face.HeaderLine + 1,
                                 "the face element has no integer list \"vertex_indices\"");
            return false;
        }
    }
    return true;
}

// Reads the records of one element from a binary body into its Data.
// On failure *at is where the bad record starts or is cut short, and why
// says what is wrong.
bool ReadBinaryElement(const uint8_t* bytes, size_t size, size_t* at, bool big, PlyElement* element,
                       ProgressTicker* ticker, std::string* why) {
    *why = "the file ends inside element \"" + element->Name + "\" (" + std::to_string(element->Count) +
           " records declared, " + std::to_string(size) + " bytes in the file)";
    const size_t start = *at;
    const size_t left = size - start;
    // Records of one size are copied in a single block and need no offsets. Otherwise the loop
    // below has to walk each list length to learn where the next record begins.
    if (element->FixedSize > 0) {
        // Dividing avoids the overflow that Count * FixedSize could cause. With 100 bytes left,
        // 12-byte records and a count of 10, eight records fit and the failure is reported 96
        // bytes after start.
        if (element->Count > left / element->FixedSize) {
            *at = start + left / element->FixedSize * element->FixedSize;  // the first record cut short
            return false;
        }
        const size_t bytes_used = size_t(element->Count) * element->FixedSize;
        element->Data.assign(bytes + start, bytes + start + bytes_used);
        *at = start + bytes_used;
        return true;
    }
    if (element->Count > left) {  // every record takes a byte at least
        return false;
    }
    // Count is at most the number of bytes left at this point, so a false header count cannot
    // demand an unlimited reservation.
    element->RecordOffsets.reserve(size_t(element->Count) + 1);
    size_t p = start;
    for (uint64_t r = 0; r < element->Count; ++r) {
        // Offsets are relative to the element's start because Data is copied from there.
        element->RecordOffsets.push_back(p - start);
        for (const PlyProperty& property : element->Properties) {
            if (!property.IsList) {
                const size_t n = PlyTypeSize(property.Type);
                // p never exceeds size, so the unsigned subtraction cannot wrap. The same holds
                // for the checks on lists below.
                if (size - p < n) {
                    *at = p;
                    return false;
                }
                p += n;
                continue;
            }
            const size_t count_size = PlyTypeSize(property.CountType);
            if (size - p < count_size) {
                *at = p;
                return false;
            }
            // The length needs its own sign check: a negative value converted to unsigned would
            // pass for a huge list and be reported as a cut file.
            const int64_t count = PlyLoadInteger(bytes + p, property.CountType, big);
            if (count < 0) {
                *at = p;
                *why = "element \"" + element->Name + "\" record " + std::to_string(r) + ": list \"" + property.Name +
                       "\" has a negative length " + std::to_string(count);
                return false;
            }
            p += count_size;
            const size_t item = PlyTypeSize(property.Type);
            // Compared by division, as the product could overflow. With 10 bytes left and 4-byte
            // items, a length of 3 fails because only two fit.
            if (uint64_t(count) > (size - p) / item) {
                *at = p;
                return false;
            }
            p += size_t(count) * item;
        }
        // True for records 0, 4096, 8192 and so on, which keeps progress calls rare in long
        // elements.
        if ((r & 0xFFF) == 0) {
            ProgressTick(ticker, p);
        }
    }
    // One closing offset marks the end of the last record, so n records have n + 1 offsets.
    element->RecordOffsets.push_back(p - start);
    element->Data.assign(bytes + start, bytes + p);
    *at = p;
    return true;
}

// Walks the words of an ASCII body, counting lines.
struct AsciiBody {
    const char* At;
    const char* End;
    size_t Line;
    Token Word;

    // Moves to the next word, whatever line it is on, so a record may spread over several lines.
    // At the end of the text it returns false and leaves Word as it was; callers must not take the
    // old word for a new one.
    bool Next() {
        while (At < End && (IsBlank(*At) || *At == '\r' || *At == '\n' || *At == '\v' || *At == '\f')) {
            // Newlines are counted while being skipped, before the word that follows, so Line is
            // the line of the current Word.
            Line += *At == '\n' ? 1 : 0;
            ++At;
        }
        if (At == End) {
            return false;
        }
        const char* begin = At;
        while (At < End && !(IsBlank(*At) || *At == '\r' || *At == '\n' || *At == '\v' || *At == '\f')) {
            ++At;
        }
        Word = Token{begin, At};
        return true;
    }
};

// Parses one ASCII value of the given type into its little-endian bytes.
bool ParseAsciiValue(const Token& word, PlyType type, uint8_t* out, int64_t* integer) {
    // The real types fill out and leave *integer untouched, so a caller that needs the number must
    // pass an integer type.
    if (type == PlyType::Float32) {
        float v;
        if (!ParseFloatToken(word.Begin, word.End, &v)) {
            return false;
        }
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    if (type == PlyType::Float64) {
        double v;
        if (!ParseDoubleToken(word.Begin, word.End, &v)) {
            return false;
        }
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    int64_t v;
    if (!ParseInt64Token(word.Begin, word.End, &v)) {
        // Some writers print integers as "3.0".
        double d;
        // Written as a negated range so that NaN fails too. The range test comes before the
        // conversion to int64_t, which is undefined for values that do not fit. "3.0" becomes 3,
        // while "3.5" differs from its truncated value and is refused.
        if (!ParseDoubleToken(word.Begin, word.End, &d) || !(d >= -9.2e18 && d <= 9.2e18) || d != double(int64_t(d))) {
            return false;
        }
        v = int64_t(d);
    }
    // Both tables are indexed by the value of PlyType, so they depend on the six integer types
    // coming first in the enum, in this order. For a uint8, 300 exceeds 255 and is refused instead
    // of wrapping to 44.
    static const int64_t kLow[] = {-128, 0, -32768, 0, INT32_MIN, 0};
    static const int64_t kHigh[] = {127, 255, 32767, 65535, INT32_MAX, UINT32_MAX};
    const size_t t = size_t(type);
    if (v < kLow[t] || v > kHigh[t]) {
        return false;
    }
    PlyStoreInteger(out, type, false, v);
    *integer = v;
    return true;
}

// Indexed by PlyType like the limits above, with the two real types at the end; a change to the
// enum has to be repeated here.
const char* kTypeWords[] = {"an int8", "a uint8", "an int16", "a uint16", "an int32", "a uint32", "a float", "a double"};

// Shared by the ASCII reader and ExtractPositions, so both encodings report the problem in the
// same words.
const char kBeyondFloat[] = " is out of the float32 range (largest 3.4028235e+38)";

// Whether a coordinate read as a double is finite but beyond what a float32
// position holds. Too small a one becomes (signed) zero, as in the text
// formats; infinity and NaN are values.
bool BeyondFloat(double value) { return std::isfinite(value) && std::isinf(float(value)); }

// positions, when not null, are the indices of the x, y and z properties of
// this element (the vertex element): a double there must fit a float32.
bool ReadAsciiElement(AsciiBody* body, PlyElement* element, const char* name, std::string* error,
                      std::vector<size_t>* record_lines, ProgressTicker* ticker, const char* start,
                      const int* positions) {
    // A record takes two characters at least: a header cannot make us reserve
    // more than the text can hold.
    const uint64_t room = uint64_t(body->End - body->At) / 2 + 1;
    // This limits the reservation and nothing else. With 10 characters left, room is 6; a larger
    // declared count still runs through the loop below and fails when the words run out.
    const size_t records = size_t(element->Count < room ? element->Count : room);
    // For records of varying length 16 bytes is just a starting size; the vector grows when they
    // are longer.
    element->Data.reserve(records * (element->FixedSize > 0 ? element->FixedSize : 16));
    if (element->FixedSize == 0) {
        element->RecordOffsets.reserve(records + 1);
    }
    // Eight bytes hold the widest type, a double.
    uint8_t value[8];
    for (uint64_t r = 0; r < element->Count; ++r) {
        if (element->FixedSize == 0) {
            element->RecordOffsets.push_back(element->Data.size());
        }
        bool first = true;
        for (size_t index = 0; index < element->Properties.size(); ++index) {
            const PlyProperty& property = element->Properties[index];
            // Only doubles need the extra test. A float32 word out of range is refused while it is
            // parsed, and the integer types all lie within the float32 range.
            const bool position = positions != nullptr && property.Type == PlyType::Float64 &&
                                  (int(index) == positions[0] || int(index) == positions[1] || int(index) == positions[2]);
            bool at_end = false;
            // Reads a word and, for the first one in a record, notes its line. This gives
            // record_lines one entry per record, which ReadPlyInto later indexes by face number.
            auto next = [&]() {
                at_end = !body->Next();
                if (!at_end && first && record_lines != nullptr) {
                    record_lines->push_back(body->Line);  // the line the record starts on
                }
                first = false;
                return !at_end;
            };
            // Returns false so that callers can fail and return in one statement. The line given
            // is that of the word read last.
            auto refuse = [&](const std::string& what) {
                *error = LineMessage(name, body->Line,
                                     "element \"" + element->Name + "\" record " + std::to_string(r) + ", property \"" +
                                         property.Name + "\": " + what);
                return false;
            };
            // Looks at the refused word again to tell a number too large for its type from text
            // that is no such number. at_end is tested first, because Word still holds the
            // previous word when the text has run out.
            auto fail = [&](const std::string& expected) {
                const Token& w = body->Word;
                if (!at_end && ((property.Type == PlyType::Float32 && IsBeyondFloatRange(w.Begin, w.End)) ||
                                (property.Type == PlyType::Float64 && IsBeyondDoubleRange(w.Begin, w.End)))) {
                    return refuse(QuoteToken(w.Begin, w.End) + " is out of the " +
                                  (property.Type == PlyType::Float32 ? "float32 range (largest 3.4028235e+38)"
                                                                     : "float64 range"));
                }
                return refuse("expected " + expected + ", found " +
                              (at_end ? std::string("the end of the file") : QuoteToken(w.Begin, w.End)));
            };
            size_t items = 1;
            if (property.IsList) {
                int64_t count = 0;
                // The order matters: the word is parsed only if there was one, and count is tested
                // only once it has been set. A length of -1 in an int8 count is refused here.
                if (!next() || !ParseAsciiValue(body->Word, property.CountType, value, &count) || count < 0) {
                    return fail(std::string(kTypeWords[size_t(property.CountType)]) + " list length");
                }
                element->Data.insert(element->Data.end(), value, value + PlyTypeSize(property.CountType));
                // A false length costs no memory up front: nothing is reserved for it, and the
                // loop below stops at the first missing word.
                items = size_t(count);
            }
            for (size_t i = 0; i < items; ++i) {
                int64_t ignored = 0;
                if (!next() || !ParseAsciiValue(body->Word, property.Type, value, &ignored)) {
                    return fail(std::string(kTypeWords[size_t(property.Type)]) + " value");
                }
                if (position) {
                    double coordinate;
                    std::memcpy(&coordinate, value, sizeof coordinate);
                    if (BeyondFloat(coordinate)) {
                        return refuse(QuoteToken(body->Word.Begin, body->Word.End) + kBeyondFloat);
                    }
                }
                element->Data.insert(element->Data.end(), value, value + PlyTypeSize(property.Type));
            }
        }
        if ((r & 0xFFF) == 0) {
            ProgressTick(ticker, uint64_t(body->At - start));
        }
    }
    if (element->FixedSize == 0) {
        // The closing offset, as in the binary reader, so both encodings leave the same layout for
        // PlyRecordAt.
        element->RecordOffsets.push_back(element->Data.size());
    }
    return true;
}

// The positions out of the vertex records, as float32. False when a double
// is beyond the float32 range; where(byte, what) makes the message for the
// field at that byte of the vertex element's Data.
template <typename Where>
bool ExtractPositions(MeshFile* mesh, bool big, std::string* error, Where where) {
    const PlyDetails& ply = mesh->Ply;
    const PlyElement& vertex = ply.Elements[size_t(ply.VertexElement)];
    // FindMeshProperties has limited the count to INT32_MAX, so the cast loses nothing.
    const size_t n = size_t(vertex.Count);
    mesh->Positions.resize(3 * n);
    size_t fixed_offset[3] = {0, 0, 0};
    PlyType types[3];
    for (int axis = 0; axis < 3; ++axis) {
        const size_t index = size_t(ply.PositionProperty[axis]);
        types[axis] = vertex.Properties[index].Type;
        // Without lists the axes sit at the same offsets in each record, so they are worked out
        // once and no record is needed. With a list, the offset is found again per record below,
        // since a list ahead of an axis shifts it.
        if (vertex.FixedSize > 0) {
            fixed_offset[axis] = PlyPropertyOffset(vertex, nullptr, index, big);
        }
    }
    for (size_t r = 0; r < n; ++r) {
        const uint8_t* record = PlyRecordAt(vertex, r);
        for (int axis = 0; axis < 3; ++axis) {
            const size_t offset = vertex.FixedSize > 0
                                      ? fixed_offset[axis]
                                      : PlyPropertyOffset(vertex, record, size_t(ply.PositionProperty[axis]), big);
            const uint8_t* field = record + offset;
            float value;
            // A float32 in this byte order is copied bit for bit. Other types and big-endian data
            // go through a double.
            if (types[axis] == PlyType::Float32 && !big) {
                std::memcpy(&value, field, sizeof value);
            } else {
                const double wide = PlyLoadReal(field, types[axis], big);
                // Only a double can trip this: 1e39 would become infinity, whereas 1e-50 becomes
                // zero and passes.
                if (BeyondFloat(wide)) {
                    std::string text;
                    AppendShortest(&text, wide);
                    *error = where(size_t(field - vertex.Data.data()),
                                   "element \"vertex\" record " + std::to_string(r) + ", property \"" +
                                       vertex.Properties[size_t(ply.PositionProperty[axis])].Name + "\": " + text +
                                       kBeyondFloat);
                    return false;
                }
                value = float(wide);
            }
            // Positions are interleaved as x, y, z, so the y of vertex 2 is at index 7.
            mesh->Positions[3 * r + size_t(axis)] = value;
        }
    }
    return true;
}

// Collects the faces' corners, checked against the vertex count. where(r)
// names the place of face r for a message.
template <typename Where>
bool CollectFaces(const MeshFile& mesh, bool big, PolygonList* list, std::string* error, Where where) {
    const PlyDetails& ply = mesh.Ply;
    const PlyElement& face = ply.Elements[size_t(ply.FaceElement)];
    const PlyProperty& corners = face.Properties[size_t(ply.CornerProperty)];
    const size_t item = PlyTypeSize(corners.Type);
    const int64_t n = int64_t(mesh.VertexCount());
    list->Sizes.reserve(size_t(face.Count));
    // Three corners is the least a face may have, so this is a lower bound that faces with more
    // corners outgrow.
    list->Corners.reserve(size_t(face.Count) * 3);
    for (size_t r = 0; r < size_t(face.Count); ++r) {
        const uint8_t* record = PlyRecordAt(face, r);
        const uint8_t* p = record + PlyPropertyOffset(face, record, size_t(ply.CornerProperty), big);
        // p points at the list's length here and is moved on to the first item after the length is
        // checked.
        const int64_t k = PlyLoadInteger(p, corners.CountType, big);
        if (k < 3) {
            *error = where(r, "face " + std::to_string(r) + " has " + std::to_string(k) +
                                  " corners (a face needs three)");
            return false;
        }
        p += PlyTypeSize(corners.CountType);
        for (int64_t c = 0; c < k; ++c) {
            const int64_t v = PlyLoadInteger(p + size_t(c) * item, corners.Type, big);
            // Besides catching bad references, this makes the cast to int32_t below exact, as n is
            // no larger than INT32_MAX.
            if (v < 0 || v >= n) {
                *error = where(r, "face " + std::to_string(r) + " corner " + std::to_string(c) + " is vertex " +
                                      std::to_string(v) + ", but there are " + std::to_string(n) + " vertices");
                return false;
            }
            list->Corners.push_back(int32_t(v));
        }
        // Faces are appended in record order, so Sizes[r] belongs to record r and the running sum
        // of Sizes gives where a face begins in Corners. FindPerCornerLists and ReadPlyInto rely
        // on both.
        list->Sizes.push_back(uint32_t(k));
    }
    return true;
}

// Marks the face lists that hold values per corner (PlyProperty::
// ValuesPerCorner) from the corner counts in list; true when there is one.
bool FindPerCornerLists(MeshFile* mesh, const PolygonList& list, bool big) {
    PlyDetails& ply = mesh->Ply;
    PlyElement& face = ply.Elements[size_t(ply.FaceElement)];
    bool any = false;
    for (size_t p = 0; p < face.Properties.size(); ++p) {
        PlyProperty& property = face.Properties[p];
        // The corner list itself is left out: it would match with one value per corner, but
        // triangulation already handles it.
        if (!property.IsList || int(p) == ply.CornerProperty) {
            continue;
        }
        uint64_t per_corner = 0;  // the multiple seen so far
        bool consistent = true;
        for (size_t r = 0; r < size_t(face.Count) && consistent; ++r) {
            const uint8_t* record = PlyRecordAt(face, r);
            const uint64_t length = uint64_t(PlyLoadInteger(record + PlyPropertyOffset(face, record, p, big),
                                                            property.CountType, big));
            const uint64_t k = list.Sizes[r];
            // An empty list fits any multiple, so it neither sets nor breaks the pattern.
            if (length == 0) {
                continue;
            }
            // The first list that is not empty sets the multiple and the others must agree.
            // Lengths 6 on a triangle and 8 on a quad both give 2. Length 6 on a quad leaves a
            // remainder and ends the search. k is at least 3 here, as CollectFaces refuses smaller
            // faces.
            consistent = length % k == 0 && (per_corner == 0 || length / k == per_corner);
            per_corner = length / k;
        }
        // Zero stands for a list copied whole, which also covers a property whose lists are all
        // empty.
        property.ValuesPerCorner = consistent && per_corner > 0 && per_corner <= UINT32_MAX ? uint32_t(per_corner) : 0;
        any = any || property.ValuesPerCorner > 0;
    }
    return any;
}

// A face list copied whole onto the triangles of a split face no longer
// matches their corners when it was meant per corner: say so.
void WarnOfWholeLists(MeshFile* mesh, const char* name) {
    const PlyDetails& ply = mesh->Ply;
    // With no polygon split, each list still belongs to the face it was written for, so there is
    // nothing to warn about.
    if (mesh->PolygonsSplit == 0) {
        return;
    }
    const PlyElement& face = ply.Elements[size_t(ply.FaceElement)];
    for (size_t p = 0; p < face.Properties.size(); ++p) {
        const PlyProperty& property = face.Properties[p];
        if (property.IsList && int(p) != ply.CornerProperty && property.ValuesPerCorner == 0) {
            mesh->Warnings.push_back(FileMessage(
                name, "face list \"" + property.Name + "\" is copied whole to each triangle of a split face (its length is "
                "not the same multiple of the corner count in every face)"));
        }
    }
}

bool ReadPlyInto(const char* text, size_t size, MeshFile* mesh, std::string* error, const MeshProgress* progress) {
    const char* name = mesh->Name.c_str();
    HeaderResult header{};
    // The header must be complete before properties are looked up, and both must be done before
    // the body: the readers choose their path by FixedSize, and the ASCII one needs
    // PositionProperty for its range check.
    if (!ReadHeader(text, size, mesh, &header, error) || !FindMeshProperties(mesh, error)) {
        return false;
    }
    ProgressTicker ticker;
    ProgressStart(&ticker, progress, size);
    const bool big = mesh->Format == MeshFormat::PlyBinaryBigEndian;
    PlyDetails& ply = mesh->Ply;
    std::vector<size_t> face_lines;      // ASCII: the line of each face record
    std::vector<size_t> element_starts;  // binary: file offset of each element
    if (mesh->Format == MeshFormat::PlyAscii) {
        // Word starts as an empty token and is set by the first successful Next. The one body is
        // passed to all elements in turn, so its place and line number carry over from one to the
        // next.
        AsciiBody body{text + header.BodyStart, text + size, header.Lines + 1, Token{text, text}};
        for (size_t e = 0; e < ply.Elements.size(); ++e) {
            std::vector<size_t>* lines = int(e) == ply.FaceElement ? &face_lines : nullptr;
            const int* positions = int(e) == ply.VertexElement ? ply.PositionProperty : nullptr;
            if (!ReadAsciiElement(&body, &ply.Elements[e], name, error, lines, &ticker, text, positions)) {
                return false;
            }
        }
        // One further word is enough to tell that something is left; trailing white space alone
        // gives no warning.
        if (body.Next()) {
            mesh->Warnings.push_back(LineMessage(name, body.Line, "text after the last element was ignored"));
        }
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        size_t at = header.BodyStart;
        for (PlyElement& element : ply.Elements) {
            // Kept so that later errors, found in an element's Data, can be turned back into file
            // offsets.
            element_starts.push_back(at);
            // On failure stop becomes the place to report; on success it is the start of the next
            // element.
            size_t stop = at;
            std::string why;
            if (!ReadBinaryElement(bytes, size, &stop, big, &element, &ticker, &why)) {
                *error = OffsetMessage(name, stop, why);
                return false;
            }
            at = stop;
        }
        // Surplus bytes are worth a warning but do not reject the mesh, just as with surplus ASCII
        // text.
        if (at != size) {
            mesh->Warnings.push_back(OffsetMessage(name, at, std::to_string(size - at) +
                                                                 " bytes after the last element were ignored"));
        }
    }
    // (An ASCII body was checked as it was read, with its lines.)
    const bool extracted = ExtractPositions(mesh, big, error, [&](size_t byte, const std::string& what) {
        // Data is an exact copy of the file's bytes in a binary body, so the element's start plus
        // the byte in Data is the offset in the file. An ASCII body has no such starts, and the
        // message then names the file alone.
        return element_starts.empty()
                   ? FileMessage(name, what)
                   : OffsetMessage(name, element_starts[size_t(ply.VertexElement)] + byte, what);
    });
    if (!extracted) {
        return false;
    }
    if (ply.FaceElement >= 0) {
        PolygonList list;
        const PlyElement& face = ply.Elements[size_t(ply.FaceElement)];
        bool ok;
        if (mesh->Format == MeshFormat::PlyAscii) {
            // ASCII faces are located by line, since their Data holds converted values whose
            // offsets mean nothing in the file.
            ok = CollectFaces(*mesh, big, &list, error, [&](size_t r, const std::string& what) {
                return LineMessage(name, face_lines[r], what);
            });
        } else {
            const size_t start = element_starts[size_t(ply.FaceElement)];
            ok = CollectFaces(*mesh, big, &list, error, [&](size_t r, const std::string& what) {
                return OffsetMessage(name, start + size_t(PlyRecordAt(face, r) - face.Data.data()), what);
            });
        }
        if (!ok) {
            return false;
        }
        std::vector<size_t> corner_of_triangle;
        const bool per_corner = FindPerCornerLists(mesh, list, big);
        // The map from triangle corners back to list.Corners is requested only when some list has
        // to be split along with its face.
        TriangulatePolygons(list, mesh, per_corner ? &corner_of_triangle : nullptr);
        if (per_corner) {
            // From a position in list.Corners to the corner of its face.
            std::vector<size_t> face_start(list.Sizes.size());
            size_t at = 0;
            for (size_t f = 0; f < list.Sizes.size(); ++f) {
                face_start[f] = at;
                at += list.Sizes[f];
            }
            ply.FaceCorner.resize(corner_of_triangle.size());
            for (size_t c = 0; c < corner_of_triangle.size(); ++c) {
                // Faces of 4 and 3 corners start at 0 and 4. A triangle corner taken from position
                // 5 belongs to face 1 and is therefore its corner 1. Entries c to c + 2 of one
                // triangle share c / 3, which finds the polygon.
                ply.FaceCorner[c] = uint32_t(corner_of_triangle[c] - face_start[size_t(mesh->TrianglePolygon[c / 3])]);
            }
        }
        WarnOfWholeLists(mesh, name);
        // Tested after triangulation, because the number of triangles depends on how many corners
        // the faces have, not on the number of face records.
        if (mesh->TriangleCount() > size_t(INT32_MAX)) {
            *error = FileMessage(name, "more triangles than a mesh can hold");
            return false;
        }
    }
    for (size_t e = 0; e < ply.Elements.size(); ++e) {
        if (int(e) != ply.VertexElement && int(e) != ply.FaceElement) {
            mesh->Warnings.push_back(FileMessage(name, "element \"" + ply.Elements[e].Name +
                                                           "\" is written back unchanged (its vertex references "
                                                           "are not renumbered by a weld)"));
        }
    }
    ProgressFinish(&ticker);
    return true;
}

}  // namespace

bool ReadPly(const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
             const MeshProgress* progress) {
    return ReadWith(ReadPlyInto, data, size, name, mesh, error, progress);
}
