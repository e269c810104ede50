// The seeded hash of the merge's tables: three 32-bit keys to one word,
// with words drawn for each merge from a seed a file cannot know, and how a
// table rebuilds when a key lands too far from its home. Internal to merge/.
#pragma once

#include <cstdint>

/// The random words of one hash: a salt for each key and an odd multiplier
/// for each key and for the fold.
struct KeyHash {
    uint32_t Salt[3];
    uint32_t Multiply[4];
};

/// The seeded multiply-fold hash of (x, y, z), whose top bits pick a home
/// slot. Each key, xored with its salt, is multiplied into 64 bits, so that
/// its high bits reach the low half as well (keys that differ only in their
/// high bits spread like any others); the three products are xored, their
/// halves folded into one word, and that word multiplied once more so that
/// its top bits depend on all of it. Four multiplies.
inline uint32_t HashKeys(const KeyHash& h, uint32_t x, uint32_t y, uint32_t z) {
    const uint64_t p = uint64_t(x ^ h.Salt[0]) * h.Multiply[0] ^ uint64_t(y ^ h.Salt[1]) * h.Multiply[1] ^
                       uint64_t(z ^ h.Salt[2]) * h.Multiply[2];
    return (uint32_t(p) ^ uint32_t(p >> 32)) * h.Multiply[3];
}

/// Draws fresh words for h from the generator whose state is *seed, which
/// moves on: each draw hashes differently.
void DrawKeyHash(KeyHash* h, uint32_t* seed);

/// A seed that a file cannot know: the clock, where the caller's stack lies
/// (where) and how many merges this process ran. It decides only where keys
/// sit in a table, never an answer.
uint32_t FreshHashSeed(const void* where);

/// Fresh words tried at one size before a table grows instead, and the most
/// rebuilds for long probe runs in one merge. Such rebuilds are rare events
/// (the expected longest run is a constant); the cap keeps even a run of bad
/// luck from costing more than a few passes over a table in all.
constexpr uint32_t kReseedsPerSize = 3;
constexpr uint32_t kMostReseeds = 12;

/// The next rebuild of a table of *slots slots for a long probe run, *tries
/// rebuilds having been made at that size and *reseeds in the merge: fresh
/// words at the same size, or at twice it once kReseedsPerSize were tried
/// (*slots then doubles and *tries starts again); counts it in *reseeds.
/// False, changing nothing, when the merge made kMostReseeds already or the
/// table cannot grow: it then keeps the long run, which costs time, not
/// answers.
inline bool NextReseed(uint32_t* tries, uint32_t* reseeds, uint32_t* slots) {
    if (*reseeds >= kMostReseeds) {
        return false;
    }
    if (*tries + 1 > kReseedsPerSize) {
        if (*slots >= 0x80000000u) {
            return false;
        }
        *slots *= 2;
        *tries = 0;
    } else {
        ++*tries;
    }
    ++*reseeds;
    return true;
}
