// Points of the crafted workloads, rounded to float32 the same way in every
// build.
#pragma once

#include "mesh_records.h"

/// x rounded to float32 through memory. The walks of the crafted workloads
/// compute with the rounded value of a double they also still hold, and an
/// optimiser was seen to use the double in place of its rounding on one
/// platform and not on another, which made the points differ between builds.
inline float Float32(double x) {
    volatile float f = float(x);
    return f;
}

/// A vertex at (x, y, z), each rounded by Float32; every other field zero.
inline VertexRecord At(double x, double y, double z) {
    VertexRecord v{};
    v.X = Float32(x);
    v.Y = Float32(y);
    v.Z = Float32(z);
    return v;
}
