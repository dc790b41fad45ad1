#!/usr/bin/env python3
"""Checks that a PE file carries the application manifest the notifier and
the setup library ship with: resource type 24 under the given id (1 for a
program, 2 for a library), asking for common controls 6, system DPI
awareness and the invoker's rights (so files in a protected folder are
never redirected).

usage: check_manifest.py FILE:ID...
"""
import re
import struct
import sys

from check_imports import pe_layout, rva_to_offset

RT_MANIFEST = 24


def entries(data, base, offset):
    """(id or None for a named entry, is_directory, offset) of one directory."""
    named, ids = struct.unpack_from("<HH", data, base + offset + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
        yield (None if name & 0x80000000 else name), bool(target & 0x80000000), \
            target & 0x7FFFFFFF


def manifest(path, wanted_id):
    """The manifest text under (24, wanted_id), or None."""
    data = open(path, "rb").read()
    sections, directories = pe_layout(data, path)
    resource_rva = directories[2] if len(directories) > 2 else 0
    if resource_rva == 0:
        return None
    base = rva_to_offset(sections, resource_rva)
    for type_id, is_dir, type_off in entries(data, base, 0):
        if type_id != RT_MANIFEST or not is_dir:
            continue
        for res_id, is_dir, res_off in entries(data, base, type_off):
            if res_id != wanted_id or not is_dir:
                continue
            for _, is_dir, lang_off in entries(data, base, res_off):
                if is_dir:
                    continue
                rva, size = struct.unpack_from("<II", data, base + lang_off)
                off = rva_to_offset(sections, rva)
                return data[off:off + size].decode("utf-8")
    return None


REQUIRED = [
    ("common controls 6",
     r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"'),
    ("system DPI awareness", r"<dpiAware[^>]*>\s*true\s*</dpiAware>"),
    ("the invoker's rights", r'<requestedExecutionLevel\s+level="asInvoker"'),
]


def problems(path, wanted_id):
    text = manifest(path, wanted_id)
    if text is None:
        return ["%s: no manifest resource %d" % (path, wanted_id)]
    return ["%s: the manifest does not ask for %s" % (path, what)
            for what, pattern in REQUIRED if not re.search(pattern, text)]


def main(args):
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    found = []
    for arg in args:
        path, _, wanted = arg.rpartition(":")
        found += problems(path, int(wanted))
    for line in found:
        print(line)
    if not found:
        print("manifests ok: %d files" % len(args))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
