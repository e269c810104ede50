// Russian texts are written in the sources as UTF-8 and turned into their
// Windows-1251 bytes by the compiler, so the source stays readable and the
// module holds exactly the bytes the modeller shows. Only ASCII and the
// Cyrillic letters of the Russian alphabet are accepted; anything else makes
// the text unusable and is caught by a static_assert at its definition.
#pragma once

#include <cstddef>

template <std::size_t Size>
struct Cp1251Text {
    char Bytes[Size];  // zero-terminated; at most as long as the UTF-8 source
    bool Valid;        // false when the source held a character outside the table

    constexpr const char* c_str() const { return Bytes; }
};

namespace cp1251_detail {

// Windows-1251 byte of a code point, or 0 when it has none here.
constexpr unsigned char Cp1251Byte(unsigned code_point) {
    if (code_point < 0x80) return static_cast<unsigned char>(code_point);
    if (code_point >= 0x0410 && code_point <= 0x044F) return static_cast<unsigned char>(0xC0 + (code_point - 0x0410));
    if (code_point == 0x0401) return 0xA8;  // Yo
    if (code_point == 0x0451) return 0xB8;  // yo
    return 0;
}

}  // namespace cp1251_detail

template <std::size_t Size>
constexpr Cp1251Text<Size> ToCp1251(const char (&utf8)[Size]) {
    Cp1251Text<Size> text{};
    text.Valid = true;
    std::size_t out = 0;
    std::size_t in = 0;
    while (in + 1 < Size) {
        const unsigned char lead = static_cast<unsigned char>(utf8[in]);
        unsigned code_point = 0;
        if (lead < 0x80) {
            code_point = lead;
            in += 1;
        } else if ((lead & 0xE0) == 0xC0 && in + 2 < Size) {
            const unsigned char trail = static_cast<unsigned char>(utf8[in + 1]);
            if ((trail & 0xC0) != 0x80) {
                text.Valid = false;
                break;
            }
            code_point = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
            in += 2;
        } else {
            text.Valid = false;
            break;
        }
        const unsigned char byte = cp1251_detail::Cp1251Byte(code_point);
        if (byte == 0 && code_point != 0) {
            text.Valid = false;
            break;
        }
        text.Bytes[out++] = static_cast<char>(byte);
    }
    text.Bytes[out] = '\0';
    return text;
}
