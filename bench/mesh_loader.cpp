#include "mesh_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#ifdef CNP_HAVE_ZLIB
#include <zlib.h>
#endif

bool ReadWholeFile(const std::string& path, std::string* contents, std::string* error) {
    contents->clear();
#ifdef CNP_HAVE_ZLIB
    // gzread passes a file that is not compressed through unchanged.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    gzbuffer(file, 1 << 20);
    char buffer[1 << 16];
    for (;;) {
        const int got = gzread(file, buffer, sizeof(buffer));
        if (got < 0) {
            int code = 0;
            *error = "cannot inflate " + path + ": " + gzerror(file, &code);
            gzclose(file);
            return false;
        }
        if (got == 0) {
            break;
        }
        contents->append(buffer, size_t(got));
    }
    gzclose(file);
    return true;
#else
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
        *error = "built without zlib, cannot read " + path + " (run scripts/fetch-meshes.sh with CNP_MESH_PLAIN=1)";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        contents->append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
#endif
}

namespace {

struct Property {
    std::string Name;
    bool IsList = false;
};

struct Element {
    std::string Name;
    int64_t Count = 0;
    std::vector<Property> Properties;
};

// Walks the body of an ASCII PLY token by token; line breaks carry no meaning
// beyond separating tokens.
class TokenReader {
public:
    TokenReader(const char* begin, const char* end) : cursor_(begin), end_(end) {}

    bool Next(const char** token_begin, const char** token_end) {
        while (cursor_ < end_ && IsSpace(*cursor_)) ++cursor_;
        if (cursor_ == end_) return false;
        *token_begin = cursor_;
        while (cursor_ < end_ && !IsSpace(*cursor_)) ++cursor_;
        *token_end = cursor_;
        return true;
    }

    bool Number(double* value) {
        const char* b;
        const char* e;
        if (!Next(&b, &e)) return false;
        char text[64];
        const size_t length = size_t(e - b);
        if (length >= sizeof(text)) return false;
        std::memcpy(text, b, length);
        text[length] = '\0';
        char* stop = nullptr;
        *value = std::strtod(text, &stop);
        return stop == text + length;
    }

    bool Integer(int64_t* value) {
        double v;
        if (!Number(&v) || v != double(int64_t(v))) return false;
        *value = int64_t(v);
        return true;
    }

    // Reads past one property of its declared type.
    bool Skip(const Property& property) {
        if (!property.IsList) {
            double ignored;
            return Number(&ignored);
        }
        int64_t count;
        if (!Integer(&count) || count < 0) return false;
        for (int64_t k = 0; k < count; ++k) {
            double ignored;
            if (!Number(&ignored)) return false;
        }
        return true;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    const char* cursor_;
    const char* end_;
};

}  // namespace

bool ParseAsciiPly(const std::string& text, IndexedMesh* mesh, std::string* error) {
    mesh->Positions.clear();
    mesh->Triangles.clear();

    const size_t header_end = text.find("end_header");
    if (text.compare(0, 3, "ply") != 0 || header_end == std::string::npos) {
        *error = "not a PLY file";
        return false;
    }
    const size_t body = text.find('\n', header_end);
    if (body == std::string::npos) {
        *error = "PLY header not terminated";
        return false;
    }

    std::vector<Element> elements;
    std::istringstream header(text.substr(0, header_end));
    std::string line;
    bool ascii = false;
    while (std::getline(header, line)) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "format") {
            std::string format;
            words >> format;
            ascii = format == "ascii";
        } else if (keyword == "element") {
            Element element;
            words >> element.Name >> element.Count;
            if (!words || element.Count < 0) {
                *error = "bad element line: " + line;
                return false;
            }
            elements.push_back(element);
        } else if (keyword == "property") {
            if (elements.empty()) {
                *error = "property before any element";
                return false;
            }
            Property property;
            std::string type;
            words >> type;
            if (type == "list") {
                std::string count_type, item_type;
                words >> count_type >> item_type;
                property.IsList = true;
            }
            words >> property.Name;
            if (!words) {
                *error = "bad property line: " + line;
                return false;
            }
            elements.back().Properties.push_back(property);
        }
    }
    if (!ascii) {
        *error = "only ASCII PLY is supported";
        return false;
    }

    TokenReader reader(text.data() + body + 1, text.data() + text.size());
    int64_t vertex_count = -1;
    for (const Element& element : elements) {
        const bool is_vertex = element.Name == "vertex";
        const bool is_face = element.Name == "face";
        int axis_of[64];
        int corners_property = -1;
        const size_t property_count = element.Properties.size();
        if (property_count > 64) {
            *error = "too many properties on element " + element.Name;
            return false;
        }
        for (size_t p = 0; p < property_count; ++p) {
            const Property& property = element.Properties[p];
            axis_of[p] = -1;
            if (is_vertex && !property.IsList) {
                if (property.Name == "x") axis_of[p] = 0;
                if (property.Name == "y") axis_of[p] = 1;
                if (property.Name == "z") axis_of[p] = 2;
            }
            if (is_face && property.IsList &&
                (property.Name == "vertex_indices" || property.Name == "vertex_index")) {
                corners_property = int(p);
            }
        }
        if (is_vertex) {
            vertex_count = element.Count;
            mesh->Positions.reserve(size_t(element.Count));
        }
        if (is_face) {
            if (corners_property < 0) {
                *error = "face element without vertex_indices";
                return false;
            }
            mesh->Triangles.reserve(size_t(element.Count));
        }
        std::vector<int64_t> corners;
        for (int64_t item = 0; item < element.Count; ++item) {
            std::array<double, 3> position = {0.0, 0.0, 0.0};
            for (size_t p = 0; p < property_count; ++p) {
                bool ok;
                if (is_vertex && axis_of[p] >= 0) {
                    ok = reader.Number(&position[size_t(axis_of[p])]);
                } else if (is_face && int(p) == corners_property) {
                    int64_t count;
                    ok = reader.Integer(&count) && count >= 0;
                    corners.clear();
                    for (int64_t k = 0; ok && k < count; ++k) {
                        int64_t corner;
                        ok = reader.Integer(&corner);
                        if (ok && (corner < 0 || corner >= vertex_count)) {
                            *error = "face corner out of range";
                            return false;
                        }
                        corners.push_back(corner);
                    }
                } else {
                    ok = reader.Skip(element.Properties[p]);
                }
                if (!ok) {
                    *error = "malformed data in element " + element.Name;
                    return false;
                }
            }
            if (is_vertex) {
                mesh->Positions.push_back(position);
            }
            if (is_face) {
                for (size_t k = 1; k + 1 < corners.size(); ++k) {
                    mesh->Triangles.push_back(
                        {int32_t(corners[0]), int32_t(corners[k]), int32_t(corners[k + 1])});
                }
            }
        }
    }
    if (vertex_count < 0) {
        *error = "no vertex element";
        return false;
    }
    return true;
}

bool LoadPly(const std::string& path, IndexedMesh* mesh, std::string* error) {
    std::string text;
    return ReadWholeFile(path, &text, error) && ParseAsciiPly(text, mesh, error);
}
