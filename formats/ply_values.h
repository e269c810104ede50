// The scalar values of PLY records: sizes, names, and loading and storing
// them in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh_formats.h"

size_t PlyTypeSize(PlyType type);
bool PlyTypeIsInteger(PlyType type);
/// The type named by a header word (char, uchar, ..., int8, uint8, ...); false
/// for an unknown word.
bool PlyTypeFromName(const char* begin, const char* end, PlyType* type);

/// Loads the value at p, stored in big-endian order when big is set.
double PlyLoadReal(const uint8_t* p, PlyType type, bool big);
int64_t PlyLoadInteger(const uint8_t* p, PlyType type, bool big);

/// Stores value at p (rounded to the nearest integer and clamped for integer
/// types).
void PlyStoreReal(uint8_t* p, PlyType type, bool big, double value);
/// Stores an integer already known to fit the type.
void PlyStoreInteger(uint8_t* p, PlyType type, bool big, int64_t value);

/// The start of record r of element in its Data.
const uint8_t* PlyRecordAt(const PlyElement& element, size_t r);
/// The size of record r in bytes.
size_t PlyRecordSize(const PlyElement& element, size_t r);
/// The offset of property index within the record at p (p is not read when
/// the element has no list property).
size_t PlyPropertyOffset(const PlyElement& element, const uint8_t* p, size_t index, bool big);
/// The size of property index of the record at p.
size_t PlyPropertySize(const PlyElement& element, const uint8_t* p, size_t index, bool big);
