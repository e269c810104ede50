// Records that the modeller exchanges with the module: three flat arrays of
// 32-bit little-endian fields, no header, no padding. Counts travel apart from
// the arrays as signed 32-bit integers.
//
// The module reads and writes only the named fields; every HostField is the
// modeller's own and travels with its record. Whole records are moved with
// memcpy, never field by field, so that every bit pattern (signalling NaNs
// included) comes back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

/// One vertex: position, two fields of the modeller's, and the selection flag
/// (any nonzero value means selected).
struct VertexRecord {
    float X;
    float Y;
    float Z;
    uint32_t HostField[2];
    int32_t Selected;
};

/// One triangular face: zero-based indices of its three corners in the vertex
/// array, and two fields of the modeller's.
struct FaceRecord {
    int32_t V0;
    int32_t V1;
    int32_t V2;
    uint32_t HostField[2];
};

/// A record of the modeller's bound to one vertex; the module knows only the
/// index of that vertex.
struct LinkRecord {
    uint32_t HostField[5];
    int32_t Vertex;
};

static_assert(std::is_trivially_copyable<VertexRecord>::value, "VertexRecord must be trivially copyable");
static_assert(std::is_trivially_copyable<FaceRecord>::value, "FaceRecord must be trivially copyable");
static_assert(std::is_trivially_copyable<LinkRecord>::value, "LinkRecord must be trivially copyable");
static_assert(std::is_standard_layout<VertexRecord>::value, "VertexRecord must be standard layout");
static_assert(std::is_standard_layout<FaceRecord>::value, "FaceRecord must be standard layout");
static_assert(std::is_standard_layout<LinkRecord>::value, "LinkRecord must be standard layout");

static_assert(sizeof(float) == 4, "float32 fields");
static_assert(sizeof(VertexRecord) == 24, "VertexRecord is 24 bytes");
static_assert(offsetof(VertexRecord, X) == 0, "VertexRecord.X at 0");
static_assert(offsetof(VertexRecord, Y) == 4, "VertexRecord.Y at 4");
static_assert(offsetof(VertexRecord, Z) == 8, "VertexRecord.Z at 8");
static_assert(offsetof(VertexRecord, HostField) == 12, "VertexRecord.HostField at 12");
static_assert(offsetof(VertexRecord, Selected) == 20, "VertexRecord.Selected at 20");

static_assert(sizeof(FaceRecord) == 20, "FaceRecord is 20 bytes");
static_assert(offsetof(FaceRecord, V0) == 0, "FaceRecord.V0 at 0");
static_assert(offsetof(FaceRecord, V1) == 4, "FaceRecord.V1 at 4");
static_assert(offsetof(FaceRecord, V2) == 8, "FaceRecord.V2 at 8");
static_assert(offsetof(FaceRecord, HostField) == 12, "FaceRecord.HostField at 12");

static_assert(sizeof(LinkRecord) == 24, "LinkRecord is 24 bytes");
static_assert(offsetof(LinkRecord, HostField) == 0, "LinkRecord.HostField at 0");
static_assert(offsetof(LinkRecord, Vertex) == 20, "LinkRecord.Vertex at 20");
