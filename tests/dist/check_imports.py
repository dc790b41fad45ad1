#!/usr/bin/env python3
"""Lists every import of each given PE file and checks it against a list of
allowed DLL!function names, so the shipped files load on old systems too.

usage: check_imports.py ALLOWED FILE...   (--list FILE... prints the imports)
"""
import struct
import sys


def rva_to_offset(sections, rva):
    for va, vsize, raw, rawsize in sections:
        if va <= rva < va + max(vsize, rawsize):
            return rva - va + raw
    raise ValueError("RVA %#x outside every section" % rva)


def cstring(data, off):
    end = data.index(b"\0", off)
    return data[off:end].decode("ascii")


def pe_layout(data, path):
    """The sections (va, vsize, raw, rawsize) of a 32-bit PE image and the
    RVA of each of its data directories (1 imports, 2 resources, ...)."""
    if data[:2] != b"MZ":
        raise ValueError("%s: not a PE file" % path)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("%s: no PE signature" % path)
    nsections, = struct.unpack_from("<H", data, pe + 6)
    optsize, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    magic, = struct.unpack_from("<H", data, opt)
    if magic != 0x10B:
        raise ValueError("%s: not a 32-bit image" % path)
    count, = struct.unpack_from("<I", data, opt + 92)
    directories = [struct.unpack_from("<I", data, opt + 96 + 8 * i)[0] for i in range(count)]
    sections = []
    for i in range(nsections):
        s = opt + optsize + 40 * i
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, vsize, raw, rawsize))
    return sections, directories


def imports(path):
    """Returns a set of "DLL!name" (upper-case DLL, "#n" for ordinals)."""
    data = open(path, "rb").read()
    sections, directories = pe_layout(data, path)
    import_rva = directories[1]
    found = set()
    if import_rva == 0:
        return found
    desc = rva_to_offset(sections, import_rva)
    while True:
        lookup, _, _, name_rva, thunk = struct.unpack_from("<IIIII", data, desc)
        if name_rva == 0:
            break
        dll = cstring(data, rva_to_offset(sections, name_rva)).upper()
        entry = rva_to_offset(sections, lookup or thunk)
        while True:
            value, = struct.unpack_from("<I", data, entry)
            if value == 0:
                break
            if value & 0x80000000:
                found.add("%s!#%d" % (dll, value & 0xFFFF))
            else:
                found.add("%s!%s" % (dll, cstring(data, rva_to_offset(sections, value) + 2)))
            entry += 4
        desc += 20
    return found


def main(argv):
    if len(argv) >= 2 and argv[0] == "--list":
        for path in argv[1:]:
            for name in sorted(imports(path)):
                print(name)
        return 0
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    allowed = set()
    for line in open(argv[0]):
        line = line.split("#", 1)[0].strip()
        if line:
            dll, _, name = line.partition("!")
            allowed.add(dll.upper() + "!" + name)
    bad = 0
    for path in argv[1:]:
        got = imports(path)
        if not got:
            print("%s: no imports found" % path)
            bad += 1
        for name in sorted(got - allowed):
            print("%s: imports %s, which is not on the allowed list" % (path, name))
            bad += 1
    print("%d files checked, %d imports not allowed" % (len(argv) - 1, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
