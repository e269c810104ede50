#include "format_numbers.h"

#include <charconv>
#include <cstdio>

namespace {

// from_chars takes no leading '+': skips one, refusing "+-" and an empty rest.
bool SkipPlus(const char** begin, const char* end) {
    if (*begin < end && **begin == '+') {
        ++*begin;
        if (*begin < end && **begin == '-') {
            return false;
        }
    }
    return *begin < end;
}

// Whether a decimal number text (already known to be well formed) is less
// than one in magnitude: its first significant digit and its exponent say.
bool BelowOne(const char* begin, const char* end) {
    const char* p = begin;
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
    }
    int64_t integer_digits = 0;  // significant digits before the point
    int64_t leading_zeros = 0;   // zeros after the point before the first significant digit
    bool point = false;
    bool significant = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
        } else if (!point) {
            significant = significant || *p != '0';
            integer_digits += significant ? 1 : 0;
        } else if (!significant) {
            significant = *p != '0';
            leading_zeros += significant ? 0 : 1;
        }
    }
    if (!significant) {
        return true;
    }
    int64_t exponent = 0;
    if (p < end) {
        const char* digits = p + 1;
        const bool negative = digits < end && *digits == '-';
        digits += digits < end && (*digits == '-' || *digits == '+') ? 1 : 0;
        // An exponent beyond int64 is beyond any type either way.
        const std::from_chars_result r = std::from_chars(digits, end, exponent);
        if (r.ec != std::errc()) {
            return negative;
        }
        exponent = negative ? -exponent : exponent;
    }
    // The value is about 10^(magnitude - 1) where magnitude counts the
    // significant position: n integer digits give n, k leading zeros -k.
    const int64_t magnitude = integer_digits > 0 ? integer_digits : -leading_zeros;
    return magnitude + exponent <= 0;
}

template <typename T>
bool ParseReal(const char* begin, const char* end, T* value) {
    if (!SkipPlus(&begin, end)) {
        return false;
    }
    const std::from_chars_result r = std::from_chars(begin, end, *value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range && r.ptr == end) {
        // Too small for the type reads as zero; too large (1e39 for a float)
        // is refused.
        if (!BelowOne(begin, end)) {
            return false;
        }
        *value = *begin == '-' ? -T(0) : T(0);
        return true;
    }
    return r.ec == std::errc() && r.ptr == end;
}

template <typename T>
bool IsBeyondRange(const char* begin, const char* end) {
    T value;
    if (ParseReal(begin, end, &value) || !SkipPlus(&begin, end)) {
        return false;
    }
    // Well formed (from_chars takes all of it, reporting the range) and large.
    const std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
    return r.ec == std::errc::result_out_of_range && r.ptr == end && !BelowOne(begin, end);
}

template <typename T>
void AppendShortestOf(std::string* out, T value) {
    char buffer[40];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, r.ptr);
}

}  // namespace

bool ParseFloatToken(const char* begin, const char* end, float* value) { return ParseReal(begin, end, value); }

bool ParseDoubleToken(const char* begin, const char* end, double* value) { return ParseReal(begin, end, value); }

bool IsBeyondFloatRange(const char* begin, const char* end) { return IsBeyondRange<float>(begin, end); }

bool IsBeyondDoubleRange(const char* begin, const char* end) { return IsBeyondRange<double>(begin, end); }

std::string FloatTokenProblem(const char* begin, const char* end) {
    if (IsBeyondFloatRange(begin, end)) {
        return QuoteToken(begin, end) + " is out of the float32 range (largest 3.4028235e+38)";
    }
    return "expected a number, found " + QuoteToken(begin, end);
}

bool ParseInt64Token(const char* begin, const char* end, int64_t* value) {
    if (!SkipPlus(&begin, end)) {
        return false;
    }
    const std::from_chars_result r = std::from_chars(begin, end, *value, 10);
    return r.ec == std::errc() && r.ptr == end;
}

void AppendShortest(std::string* out, float value) { AppendShortestOf(out, value); }

void AppendShortest(std::string* out, double value) { AppendShortestOf(out, value); }

void AppendFloat9(std::string* out, float value) {
    char buffer[40];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    out->append(buffer, r.ptr);
}

void AppendInteger(std::string* out, int64_t value) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, r.ptr);
}

void AppendUnsigned(std::string* out, uint64_t value) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, r.ptr);
}

std::string QuoteToken(const char* begin, const char* end) {
    const size_t limit = 40;
    std::string text = "\"";
    for (const char* p = begin; p < end && size_t(p - begin) < limit; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) {
            text.push_back(char(c));
        } else {
            char hex[8];
            (void)std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
            text += hex;
        }
    }
    if (size_t(end - begin) > limit) {
        text += "...";
    }
    return text + "\"";
}
