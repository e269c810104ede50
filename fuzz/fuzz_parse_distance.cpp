// ParseDistanceText on arbitrary bytes, against a second, deliberately plain
// reading of the rule:
//
//   only the first 19 bytes exist; skip the C locale's white space (0x20 and
//   0x09..0x0D, nothing else); one optional sign; decimal digits, the value
//   kept modulo 2^32 and read as a signed 32-bit number at the end (negated
//   first for '-'); above 500 gives 500, below 0.1 gives 0.1f, otherwise the
//   whole number itself.
//
// Also checked: the result is always 0.1f or a whole number 1..500, the text
// and its first 19 bytes give the same result, the parser never reads past
// byte 19 of a buffer that holds no terminator (AddressSanitizer sees that),
// and a null text reads as empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "merge_settings.h"

namespace {

constexpr size_t kLookedAt = kDistanceTextBufferSize - 1;  // 19

void Require(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// The rule over the bytes s[0..len), which hold no terminator.
float ModelParse(const unsigned char* s, size_t len) {
    if (len > kLookedAt) len = kLookedAt;
    size_t k = 0;
    while (k < len && (s[k] == 0x20 || (s[k] >= 0x09 && s[k] <= 0x0D))) ++k;
    bool minus = false;
    if (k < len && (s[k] == '+' || s[k] == '-')) {
        minus = s[k] == '-';
        ++k;
    }
    // 64-bit accumulator reduced modulo 2^32 after every step.
    uint64_t v = 0;
    while (k < len && s[k] >= '0' && s[k] <= '9') {
        v = (v * 10 + (s[k] - '0')) % 4294967296ull;
        ++k;
    }
    if (minus) v = (4294967296ull - v) % 4294967296ull;
    const int64_t value = v >= 2147483648ull ? int64_t(v) - 4294967296ll : int64_t(v);
    if (value > 500) return 500.0f;
    if (value < 1) return 0.1f;  // a whole number below 0.1 is at most 0
    return float(value);
}

bool IsDialogDistance(float d) {
    if (SameBits(d, 0.1f)) return true;
    for (int w = 1; w <= 500; ++w) {
        if (SameBits(d, float(w))) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text as a C string: the bytes up to the first zero.
    const size_t text_len = strnlen(reinterpret_cast<const char*>(data), size);
    std::vector<char> text(data, data + text_len);
    text.push_back('\0');

    const float got = ParseDistanceText(text.data());
    const float want = ModelParse(reinterpret_cast<const unsigned char*>(text.data()), text_len);
    Require(SameBits(got, want));
    Require(IsDialogDistance(got));

    // The first 19 bytes alone, terminated.
    const size_t head_len = text_len < kLookedAt ? text_len : kLookedAt;
    std::vector<char> head(text.data(), text.data() + head_len);
    head.push_back('\0');
    Require(SameBits(ParseDistanceText(head.data()), got));

    // Exactly 19 bytes and no terminator when the text is that long: the
    // parser must stop at the end of its buffer by itself.
    if (text_len >= kLookedAt) {
        char* exact = static_cast<char*>(std::malloc(kLookedAt));
        Require(exact != nullptr);
        std::memcpy(exact, text.data(), kLookedAt);
        Require(SameBits(ParseDistanceText(exact), got));
        std::free(exact);
    }

    Require(SameBits(ParseDistanceText(nullptr), 0.1f));
    return 0;
}
