// The two values that steer a merge, kept for as long as the module is loaded,
// and the rule that turns the text typed into the dialog into a distance.
#pragma once

#include <cstdint>

/// Module-wide merge settings. Distance is the threshold in the modeller's
/// units (after any confirmed dialog: 0.1 or a whole number 1..500);
/// MiddlePoint, when nonzero, moves a kept vertex to the midpoint of itself and
/// each vertex merged into it.
struct MergeSettings {
    float Distance;
    int32_t MiddlePoint;
};

/// The settings of this process, initially { 5.0f, 1 }.
extern MergeSettings g_MergeSettings;

/// The text the dialog puts into its distance box every time it opens.
extern const char DistanceText[];

/// How many bytes of the distance box are read, terminating zero included.
constexpr int kDistanceTextBufferSize = 20;

/// Turns the distance box's text into a threshold. text may be null (read as
/// empty); at most its first 19 bytes are looked at. Reads a leading whole
/// number (C white space skipped, optional sign, decimal digits, 32-bit
/// wrap-around on overflow), then clamps: above 500 gives 500, below 0.1 gives
/// 0.1f, anything else the number itself.
float ParseDistanceText(const char* text);
