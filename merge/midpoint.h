// Where Middle point moves a kept vertex. Internal to merge/.
#pragma once

/// The midpoint of two float32 coordinates: in double the sum cannot
/// overflow, and it is rounded to float32 once.
inline float Midpoint(float a, float b) {
    return static_cast<float>((double(a) + double(b)) * 0.5);
}
