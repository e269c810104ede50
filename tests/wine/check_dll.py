"""Static check of "Connect near points.dll": export table, imports, resources,
the dialog template's bytes, and the constant text kept in read-only data.

    check_dll.py PATH-TO-DLL
"""
import struct
import sys

import pefile

EXPECTED_EXPORTS = {1: "GetType", 2: "ReturnLabel", 3: "InitWindow", 4: "ExecFunction", 5: "GetInfo", 6: "ReturnData"}
ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}
USER32_NEEDED = {"DialogBoxParamA", "EndDialog", "GetDlgItem", "GetWindowTextA", "MessageBoxA", "SendMessageA",
                 "SetWindowTextA", "wsprintfA"}

WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_BORDER, WS_SYSMENU = 0x00C00000, 0x00800000, 0x00080000
WS_GROUP, WS_TABSTOP = 0x00020000, 0x00010000
DS_SETFONT, DS_MODALFRAME, DS_CENTER = 0x40, 0x80, 0x800
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX = 0, 1, 3
SS_LEFT, ES_AUTOHSCROLL = 0, 0x80
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82

EXPECTED_DIALOG = {
    "style": WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT,
    "exstyle": 0, "rect": (0, 0, 181, 92), "menu": 0, "class": 0, "title": "Plugin parameters",
    "font": (8, "MS Sans Serif"),
    "items": [
        (BUTTON, 7, "Cancel", (124, 71, 50, 14), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP),
        (STATIC, 0xFFFF, "Distance :", (7, 15, 33, 8), WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP),
        (EDIT, 1000, "", (46, 13, 40, 14), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP),
        (BUTTON, 1001, "Middle point", (47, 33, 111, 10), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP),
        (BUTTON, 1, "OK", (124, 55, 50, 14), WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP),
    ],
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read_sz_or_ord(data, pos):
    """A dialog template field: 0 (none), 0xFFFF + ordinal, or a UTF-16 string."""
    (first,) = struct.unpack_from("<H", data, pos)
    if first == 0:
        return 0, pos + 2
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_sz(data, pos):
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def parse_dialog(data):
    style, exstyle, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    pos = 18
    menu, pos = read_sz_or_ord(data, pos)
    cls, pos = read_sz_or_ord(data, pos)
    title, pos = read_sz(data, pos)
    font = None
    if style & DS_SETFONT:
        (points,) = struct.unpack_from("<H", data, pos)
        face, pos = read_sz(data, pos + 2)
        font = (points, face)
    items = []
    for _ in range(count):
        pos = (pos + 3) & ~3
        istyle, iexstyle, ix, iy, icx, icy, ident = struct.unpack_from("<IIhhhhH", data, pos)
        pos += 18
        icls, pos = read_sz_or_ord(data, pos)
        ititle, pos = read_sz_or_ord(data, pos)
        (extra,) = struct.unpack_from("<H", data, pos)
        pos += 2 + extra
        check(iexstyle == 0, "control %d has extended styles 0x%x" % (ident, iexstyle))
        items.append((icls, ident, ititle if ititle != 0 else "", (ix, iy, icx, icy), istyle))
    return {"style": style, "exstyle": exstyle, "rect": (x, y, cx, cy), "menu": menu, "class": cls,
            "title": title, "font": font, "items": items}


def main(path):
    pe = pefile.PE(path)
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"], "not a 32-bit x86 image")
    check(pe.is_dll(), "not a DLL")

    # Export table: library name, six undecorated names with fixed ordinals.
    exports = pe.DIRECTORY_ENTRY_EXPORT
    check(exports.name == b"Connect near points.dll", "export table names the library %r" % exports.name)
    check(exports.struct.Base == 1, "ordinal base %d" % exports.struct.Base)
    found = {e.ordinal: (e.name or b"").decode() for e in exports.symbols}
    check(found == EXPECTED_EXPORTS, "exports %r" % found)
    for name in found.values():
        check("@" not in name and not name.startswith("_"), "decorated export name %s" % name)

    # Imports: system DLLs only, by name.
    imported = {}
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        dll = entry.dll.decode().lower()
        imported[dll] = {(i.name or b"").decode() for i in entry.imports}
        check(all(i.name for i in entry.imports), "%s imported by ordinal" % dll)
    check(set(imported) <= ALLOWED_IMPORTS, "imports from %s" % sorted(set(imported) - ALLOWED_IMPORTS))
    missing = USER32_NEEDED - imported.get("user32.dll", set())
    check(not missing, "USER32 functions not imported: %s" % sorted(missing))

    # Resources: exactly one, RT_DIALOG 101 in Russian (1049).
    resources = []
    dialog_data = None
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for rname in rtype.directory.entries:
            for rlang in rname.directory.entries:
                resources.append((rtype.id, rname.id, rlang.id))
                if rtype.id == pefile.RESOURCE_TYPE["RT_DIALOG"]:
                    rva, size = rlang.data.struct.OffsetToData, rlang.data.struct.Size
                    dialog_data = pe.get_data(rva, size)
    check(resources == [(pefile.RESOURCE_TYPE["RT_DIALOG"], 101, 1049)], "resources %r" % resources)
    if dialog_data is not None:
        dialog = parse_dialog(dialog_data)
        for key, expected in EXPECTED_DIALOG.items():
            if key == "items":
                check(len(dialog["items"]) == len(expected), "%d controls" % len(dialog["items"]))
                for k, (got, want) in enumerate(zip(dialog["items"], expected)):
                    check(got == want, "control %d is %r, expected %r" % (k + 1, got, want))
            else:
                got = dialog[key]
                check(got == expected, "dialog %s is %r, expected %r" % (key, got, expected))

    # The module's mark in read-only data.
    rdata = [s for s in pe.sections if s.Name.rstrip(b"\0") == b".rdata"]
    check(len(rdata) == 1 and b"Tarvosk Plugin\0" in rdata[0].get_data(), '"Tarvosk Plugin" is not in .rdata')

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("exports, imports, resources and constant text as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
