/*
 * Fills a KeyHash with words stepped from one 32-bit state, and mixes a starting value for that
 * state from clock, address and call count.
 */
#include "key_hash.h"

#include <chrono>

namespace {

// A step of splitmix32's kind.
uint32_t NextSeed(uint32_t* state) {
    uint32_t z = (*state += 0x9E3779B9u);
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
}

}  // namespace

void DrawKeyHash(KeyHash* h, uint32_t* seed) {
    for (uint32_t& word : h->Salt) {
        word = NextSeed(seed);
    }
    for (uint32_t& word : h->Multiply) {
        // Odd, so never zero and invertible modulo 2^32; an even multiplier would drop key bits.
        word = NextSeed(seed) | 1u;
    }
}

uint32_t FreshHashSeed(const void* where) {
    static uint32_t merges = 0;
    const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(where));
    // The count's low 24 bits land at bit 40, so calls with equal ticks and address still differ.
    const uint64_t mixed = (ticks ^ (address << 16) ^ (uint64_t(++merges) << 40)) * 0x9E3779B97F4A7C15ull;
    return uint32_t(mixed >> 32) ^ uint32_t(mixed);
}
