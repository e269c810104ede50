/*
 * Converts single PLY values between their stored bytes and double or int64_t, and finds where
 * records and properties lie in an element's packed data. Loads and stores go through CopyOrdered,
 * which handles the byte order, so the switches on PlyType deal only with types. Records are found
 * by a fixed stride or by a table of offsets; properties are found by walking the record and
 * reading the count of each list on the way. Bounds are not checked here, so callers pass pointers
 * with enough bytes behind them.
 */
#include "ply_values.h"

#include <cmath>
#include <cstring>

namespace {

struct TypeName {
    const char* Name;
    PlyType Type;
};

// Each type has two spellings, so the type alone does not tell which one a header used.
const TypeName kTypeNames[] = {
    {"char", PlyType::Int8},      {"uchar", PlyType::UInt8},    {"short", PlyType::Int16},
    {"ushort", PlyType::UInt16},  {"int", PlyType::Int32},      {"uint", PlyType::UInt32},
    {"float", PlyType::Float32},  {"double", PlyType::Float64}, {"int8", PlyType::Int8},
    {"uint8", PlyType::UInt8},    {"int16", PlyType::Int16},    {"uint16", PlyType::UInt16},
    {"int32", PlyType::Int32},    {"uint32", PlyType::UInt32},  {"float32", PlyType::Float32},
    {"float64", PlyType::Float64},
};

// Copies n bytes between the file's order and the machine's (little endian).
void CopyOrdered(uint8_t* to, const uint8_t* from, size_t n, bool big) {
    if (!big) {
        std::memcpy(to, from, n);
        return;
    }
    // With n = 4, to[0] takes from[3] and to[3] takes from[0]. The buffers must not overlap, or
    // bytes would be overwritten before they are read.
    for (size_t i = 0; i < n; ++i) {
        to[i] = from[n - 1 - i];
    }
}

// Copies bytes instead of casting the pointer, so p needs no alignment: values in packed records
// may start at any byte.
template <typename T>
T Load(const uint8_t* p, bool big) {
    T value;
    CopyOrdered(reinterpret_cast<uint8_t*>(&value), p, sizeof value, big);
    return value;
}

template <typename T>
void Store(uint8_t* p, bool big, T value) {
    CopyOrdered(p, reinterpret_cast<const uint8_t*>(&value), sizeof value, big);
}

// Limits before converting, because casting an out-of-range double to an integer is undefined. For
// uint8_t, 300 gives 255, -3 gives 0 and 254.7 gives 255.
template <typename T>
T Clamped(double value, double low, double high) {
    // Comparisons with NaN are false, so the negated test sends it here, where value < low would
    // let it through to the cast.
    if (!(value >= low)) {
        return T(low);  // NaN too
    }
    return value > high ? T(high) : T(std::nearbyint(value));
}

}  // namespace

size_t PlyTypeSize(PlyType type) {
    switch (type) {
        case PlyType::Int8:
        case PlyType::UInt8: return 1;
        case PlyType::Int16:
        case PlyType::UInt16: return 2;
        case PlyType::Int32:
        case PlyType::UInt32:
        case PlyType::Float32: return 4;
        case PlyType::Float64: return 8;
    }
    return 1;
}

bool PlyTypeIsInteger(PlyType type) { return type != PlyType::Float32 && type != PlyType::Float64; }

// The word needs no terminator. Lengths are compared first, so "int" does not match "int8". On
// failure *type is left as it was.
bool PlyTypeFromName(const char* begin, const char* end, PlyType* type) {
    for (const TypeName& t : kTypeNames) {
        if (std::strlen(t.Name) == size_t(end - begin) && std::memcmp(t.Name, begin, size_t(end - begin)) == 0) {
            *type = t.Type;
            return true;
        }
    }
    return false;
}

// Integers take the route through int64_t; at 32 bits or fewer, they are exact in a double.
double PlyLoadReal(const uint8_t* p, PlyType type, bool big) {
    switch (type) {
        case PlyType::Float32: return double(Load<float>(p, big));
        case PlyType::Float64: return Load<double>(p, big);
        default: return double(PlyLoadInteger(p, type, big));
    }
}

int64_t PlyLoadInteger(const uint8_t* p, PlyType type, bool big) {
    switch (type) {
        case PlyType::Int8: return Load<int8_t>(p, big);
        case PlyType::UInt8: return Load<uint8_t>(p, big);
        case PlyType::Int16: return Load<int16_t>(p, big);
        case PlyType::UInt16: return Load<uint16_t>(p, big);
        case PlyType::Int32: return Load<int32_t>(p, big);
        case PlyType::UInt32: return Load<uint32_t>(p, big);
        // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. The value must be finite
        // and fit int64_t.
        case PlyType::Float32: return int64_t(Load<float>(p, big));
        case PlyType::Float64: return int64_t(Load<double>(p, big));
    }
    return 0;
}

void PlyStoreReal(uint8_t* p, PlyType type, bool big, double value) {
    switch (type) {
        case PlyType::Int8: Store(p, big, Clamped<int8_t>(value, -128, 127)); break;
        case PlyType::UInt8: Store(p, big, Clamped<uint8_t>(value, 0, 255)); break;
        case PlyType::Int16: Store(p, big, Clamped<int16_t>(value, -32768, 32767)); break;
        case PlyType::UInt16: Store(p, big, Clamped<uint16_t>(value, 0, 65535)); break;
        case PlyType::Int32: Store(p, big, Clamped<int32_t>(value, -2147483648.0, 2147483647.0)); break;
        case PlyType::UInt32: Store(p, big, Clamped<uint32_t>(value, 0, 4294967295.0)); break;
        case PlyType::Float32: Store(p, big, float(value)); break;
        case PlyType::Float64: Store(p, big, value); break;
    }
}

// Unlike PlyStoreReal, the integer casts do not clamp: 300 as UInt8 would become 44, so the range
// must hold beforehand.
void PlyStoreInteger(uint8_t* p, PlyType type, bool big, int64_t value) {
    switch (type) {
        case PlyType::Int8: Store(p, big, int8_t(value)); break;
        case PlyType::UInt8: Store(p, big, uint8_t(value)); break;
        case PlyType::Int16: Store(p, big, int16_t(value)); break;
        case PlyType::UInt16: Store(p, big, uint16_t(value)); break;
        case PlyType::Int32: Store(p, big, int32_t(value)); break;
        case PlyType::UInt32: Store(p, big, uint32_t(value)); break;
        case PlyType::Float32: Store(p, big, float(value)); break;
        case PlyType::Float64: Store(p, big, double(value)); break;
    }
}

// A FixedSize of 0 means the records are located through RecordOffsets.
const uint8_t* PlyRecordAt(const PlyElement& element, size_t r) {
    return element.Data.data() + (element.FixedSize > 0 ? r * element.FixedSize : size_t(element.RecordOffsets[r]));
}

size_t PlyRecordSize(const PlyElement& element, size_t r) {
    // The table needs one entry past the last record, since a size is the distance to the next
    // offset.
    return element.FixedSize > 0 ? element.FixedSize
                                 : size_t(element.RecordOffsets[r + 1] - element.RecordOffsets[r]);
}

// Here p is the start of the property itself, not of the record. A uchar count of 3 with int items
// gives 1 + 3 * 4 = 13 bytes.
size_t PlyPropertySize(const PlyElement& element, const uint8_t* p, size_t index, bool big) {
    const PlyProperty& property = element.Properties[index];
    if (!property.IsList) {
        return PlyTypeSize(property.Type);
    }
    const int64_t count = PlyLoadInteger(p, property.CountType, big);
    return PlyTypeSize(property.CountType) + size_t(count) * PlyTypeSize(property.Type);
}

// Adds up the sizes of the properties before index. After a float and a list of four ints with a
// uchar count, the offset is 4 + 17 = 21.
size_t PlyPropertyOffset(const PlyElement& element, const uint8_t* p, size_t index, bool big) {
    size_t offset = 0;
    for (size_t i = 0; i < index; ++i) {
        // p is null for records without lists, whose sizes need no reading.
        offset += element.Properties[i].IsList ? PlyPropertySize(element, p + offset, i, big)
                                               : PlyTypeSize(element.Properties[i].Type);
    }
    return offset;
}
