// Reading and printing the numbers of text mesh files: locale-free, bounded
// by the token's end (buffers are not zero-terminated), floats printed so
// that they read back to the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Parses all of [begin, end) as a decimal floating-point number (an optional
/// leading '+' or '-', "inf" and "nan" included). False for anything else.
bool ParseFloatToken(const char* begin, const char* end, float* value);
bool ParseDoubleToken(const char* begin, const char* end, double* value);

/// Parses all of [begin, end) as a decimal integer with an optional sign.
bool ParseInt64Token(const char* begin, const char* end, int64_t* value);

/// Appends the shortest decimal text that reads back to value.
void AppendShortest(std::string* out, float value);
void AppendShortest(std::string* out, double value);

/// Appends value with 9 significant digits (printf's %.9g): reads back to the
/// same float even through a reader that rounds less carefully.
void AppendFloat9(std::string* out, float value);

void AppendInteger(std::string* out, int64_t value);
void AppendUnsigned(std::string* out, uint64_t value);

/// The token as text for a message, cut to a readable length.
std::string QuoteToken(const char* begin, const char* end);
