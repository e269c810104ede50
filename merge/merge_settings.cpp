#include "merge_settings.h"

MergeSettings g_MergeSettings = {5.0f, 1};

const char DistanceText[] = "5";

namespace {

bool IsDistanceSpace(unsigned char c) {
    // The C locale's white space; bytes 0x80..0xFF never count.
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

bool IsDecimalDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

float ParseDistanceText(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    const int limit = kDistanceTextBufferSize - 1;
    int pos = 0;
    auto at = [&](int k) -> unsigned char { return k < limit ? static_cast<unsigned char>(text[k]) : 0; };

    while (at(pos) != 0 && IsDistanceSpace(at(pos))) {
        ++pos;
    }
    bool negative = false;
    if (at(pos) == '+' || at(pos) == '-') {
        negative = at(pos) == '-';
        ++pos;
    }
    // Unsigned arithmetic wraps modulo 2^32 by definition; the bit pattern is
    // then read back as a signed 32-bit value.
    uint32_t magnitude = 0;
    while (IsDecimalDigit(at(pos))) {
        magnitude = magnitude * 10u + static_cast<uint32_t>(at(pos) - '0');
        ++pos;
    }
    if (negative) {
        magnitude = 0u - magnitude;
    }
    const int32_t value = static_cast<int32_t>(magnitude);

    if (static_cast<double>(value) > 500.0) {
        return 500.0f;
    }
    if (static_cast<double>(value) < 0.1) {
        return 0.1f;
    }
    return static_cast<float>(value);
}
