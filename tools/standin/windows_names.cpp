/*
 * Checks path text alone, without touching the file system, and answers with a message, where an
 * empty string means no objection. A path is cut at both kinds of separator and the parts are
 * tested from left to right, so the first bad part decides the message. The output check runs the
 * same test first and then measures the last part in bytes. Nothing is kept between calls except
 * constant tables.
 */
#include "windows_names.h"

#include <cctype>
#include <cstddef>

namespace {

constexpr size_t kMaxNameBytes = 255;
// "." before the name, ".cnp-" + 16 hex digits + ".tmp" after it.
constexpr size_t kTemporaryExtraBytes = 1 + 5 + 16 + 4;

std::string Upper(std::string text) {
    // The cast matters because toupper is undefined for negative values, which UTF-8 bytes become
    // where char is signed.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Whether part, without its extension and trailing spaces, is a device name.
std::string DeviceNameOf(const std::string& part) {
    // The cut is at the first dot, so "aux.tar.gz" gives "AUX"; "nul .txt" gives "NUL " and needs
    // the trimming below to match.
    std::string stem = Upper(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (stem == device) return stem;
    }
    // Exactly four characters with a digit from 1 to 9: "com1" matches, while "COM0" and "COM10"
    // are ordinary names.
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
        stem[3] <= '9') {
        return stem;
    }
    return "";
}

std::string CharacterName(char c) {
    if (c == '\t') return "a tab";
    if (static_cast<unsigned char>(c) < 32) return "a control character";
    return std::string(1, c);
}

std::string PartProblem(const std::string& part) {
    if (part.empty() || part == "." || part == "..") {
        return "";
    }
    const std::string quoted = "\"" + part + "\"";
    const std::string device = DeviceNameOf(part);
    if (!device.empty()) {
        return quoted + ": " + device +
               " is a device name that Windows reserves (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any "
               "extension), so it names the device, not a file";
    }
    for (const char c : part) {
        // Without the cast, bytes of non-ASCII UTF-8 letters could be negative and count as
        // control characters.
        if (static_cast<unsigned char>(c) < 32 || std::string("<>:\"|?*").find(c) != std::string::npos) {
            return quoted + " holds " + CharacterName(c) +
                   ", which Windows file names cannot hold (nor < > : \" | ? * or a control character)";
        }
    }
    // back() needs a non-empty part, which the first test of this function ensures.
    if (part.back() == ' ' || part.back() == '.') {
        return quoted + " ends in " + (part.back() == ' ' ? "a space" : "a dot") +
               ", which Windows drops from a file name, so another file would be named";
    }
    return "";
}

}  // namespace

std::string WindowsNameProblem(const std::string& path) {
    if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\\\.\\") == 0) {
        return "";
    }
    size_t start = 0;
    // The drive is skipped because its colon would otherwise be reported as a forbidden character;
    // in "C:aux", checking starts at "aux".
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        start = 2;
    }
    // start may equal the size: "out/" yields "out", then an empty part at 4 that passes, and
    // start becomes 5, ending the loop.
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        std::string problem = PartProblem(path.substr(start, end - start));
        if (!problem.empty()) {
            return problem;
        }
        start = end + 1;
    }
    return "";
}

std::string OutputNameProblem(const std::string& path) {
    std::string problem = WindowsNameProblem(path);
    if (!problem.empty()) {
        return problem;
    }
    // Literal paths that skipped the part checks still have their length measured here.
    const size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > kMaxNameBytes) {
        return "the file name is " + std::to_string(name.size()) + " bytes long, more than the " +
               std::to_string(kMaxNameBytes) + " a file name may have";
    }
    // With 26 extra bytes, a 229-byte name just fits at 255, while 230 would need 256 and is
    // refused.
    if (name.size() + kTemporaryExtraBytes > kMaxNameBytes) {
        return "the file name is " + std::to_string(name.size()) + " bytes long: its temporary file (." + "NAME" +
               ".cnp-<16 hex digits>.tmp) would need " + std::to_string(name.size() + kTemporaryExtraBytes) +
               ", more than the " + std::to_string(kMaxNameBytes) + " a file name may have; give at most " +
               std::to_string(kMaxNameBytes - kTemporaryExtraBytes) + " bytes";
    }
    return "";
}

std::string BackslashHint(const std::string& path) {
    if (path.find('\\') == std::string::npos) {
        return "";
    }
    return " (a backslash separates folders for this Windows program: a file whose own name holds one cannot be "
           "used under that name; rename it)";
}
