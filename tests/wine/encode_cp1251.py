"""Writes a C++ header with the Windows-1251 bytes of the texts in a UTF-8 file
of NAME=text lines (\\n in a text stands for a line feed)."""
import sys


def main(source, header):
    lines = ["// Generated from expected_russian_texts.txt; do not edit.", "#pragma once", ""]
    with open(source, encoding="utf-8") as f:
        for raw in f:
            raw = raw.rstrip("\n")
            if not raw or raw.startswith("#"):
                continue
            name, text = raw.split("=", 1)
            data = text.replace("\\n", "\n").encode("cp1251")
            body = "".join("\\x%02X" % b for b in data)
            lines.append('constexpr char kExpected%s[] = "%s";' % (name.title().replace("_", ""), body))
    with open(header, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
