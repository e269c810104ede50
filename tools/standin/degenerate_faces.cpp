/*
 * Flags triangles that name a vertex twice, without removing them: corners 4, 7, 4 get 0 in keep,
 * corners 4, 7, 9 get 1.
 */
#include "degenerate_faces.h"

size_t MarkCollapsedTriangles(const int32_t* triangles, size_t triangle_count, uint8_t* keep) {
    size_t collapsed = 0;
    for (size_t t = 0; t < triangle_count; ++t) {
        const int32_t a = triangles[3 * t];
        const int32_t b = triangles[3 * t + 1];
        const int32_t c = triangles[3 * t + 2];
        const bool joined = a == b || b == c || a == c;
        keep[t] = joined ? 0 : 1;
        collapsed += joined ? 1 : 0;
    }
    return collapsed;
}
