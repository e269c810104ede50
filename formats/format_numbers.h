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

/// Whether [begin, end) is a well-formed finite decimal number whose
/// magnitude is beyond the largest float (or double): the reason
/// ParseFloatToken (ParseDoubleToken) refused it, for a message. Too small a
/// number is not refused (it reads as zero) and "inf" is a value.
bool IsBeyondFloatRange(const char* begin, const char* end);
bool IsBeyondDoubleRange(const char* begin, const char* end);

/// "expected a number, found "x"" or, for a number beyond the float32 range,
/// ""1e39" is out of the float32 range (largest 3.4028235e+38)": what a text
/// reader says about a coordinate it refused. found is the token as quoted.
std::string FloatTokenProblem(const char* begin, const char* end);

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
