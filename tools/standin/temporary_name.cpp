/*
 * Builds, recognises and lists names made of a dot, the output's name, a marker, sixteen
 * lower-case hex digits and a suffix. The builder, the checker and the glob share the same marker
 * and suffix constants, so a change to either reaches all three. The glob is looser than the
 * checker, because its star stands for any text. The last function is separate and gives the waits
 * between rename attempts.
 */
#include "temporary_name.h"

namespace {

constexpr wchar_t kMarker[] = L".cnp-";
constexpr wchar_t kSuffix[] = L".tmp";
constexpr size_t kMarkerLength = sizeof kMarker / sizeof kMarker[0] - 1;
constexpr size_t kSuffixLength = sizeof kSuffix / sizeof kSuffix[0] - 1;
constexpr size_t kHexDigits = 16;

// Whether text[at, at + length) is part; the caller has checked the length.
// (Character by character: the library's vector wmemcmp reads past the end
// of a short string, which memory checkers report.)
bool SameAt(const std::wstring& text, size_t at, const wchar_t* part, size_t length) {
    for (size_t k = 0; k < length; ++k) {
        if (text[at + k] != part[k]) return false;
    }
    return true;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

}  // namespace

std::wstring TemporaryNameFor(const std::wstring& file_name, uint64_t random) {
    std::wstring hex(kHexDigits, L'0');
    for (size_t k = 0; k < kHexDigits; ++k) {
        // Filled from the right: k = 0 puts the lowest four bits in the last digit, so 0xaa gives
        // fourteen zeros and then "aa".
        hex[kHexDigits - 1 - k] = L"0123456789abcdef"[(random >> (4 * k)) & 0xF];
    }
    return L"." + file_name + kMarker + hex + kSuffix;
}

bool IsTemporaryNameOf(const std::wstring& candidate, const std::wstring& file_name) {
    const size_t length = 1 + file_name.size() + kMarkerLength + kHexDigits + kSuffixLength;
    // The exact length comes first, which keeps each SameAt call and digit read below inside
    // candidate.
    if (candidate.size() != length || candidate[0] != L'.' ||
        !SameAt(candidate, 1, file_name.data(), file_name.size())) {
        return false;
    }
    size_t at = 1 + file_name.size();
    if (!SameAt(candidate, at, kMarker, kMarkerLength)) {
        return false;
    }
    at += kMarkerLength;
    for (size_t k = 0; k < kHexDigits; ++k) {
        if (!IsHexDigit(candidate[at + k])) {
            return false;
        }
    }
    return SameAt(candidate, at + kHexDigits, kSuffix, kSuffixLength);
}

std::wstring TemporaryPatternFor(const std::wstring& file_name) {
    return L"." + file_name + kMarker + L"*" + kSuffix;
}

unsigned RenameRetryDelayMs(unsigned attempt) {
    // 10, 20, 40, 80, 160, then 250 ms: about 2 s over twelve attempts.
    constexpr unsigned kAttempts = 12;
    if (attempt == 0 || attempt > kAttempts) {
        return 0;
    }
    // Attempts 1 to 5 sum to 310 ms and attempts 6 to 12 to 1750 ms, 2060 ms in all.
    const unsigned delay = 10u << (attempt < 5 ? attempt - 1 : 4);
    return attempt < 6 ? delay : 250;
}
