#!/usr/bin/env python3
"""Writes the seed corpus of the extraction fuzz target (fuzz_extract).

Small fixture archives (one of each kind: methods, encryption, Unix modes and links, names,
damaged directories, path traversal) and hostile archives made here: names that climb out
with "..", NUL bytes, absolute and drive paths, a Unicode path record that climbs, a local
name that differs from the central one, links pointing outside, a file written through a
link, names of the items the fuzz target plants in its target, and entries whose data
overlap. Usage: tests/fuzz/make_extract_seeds.py (from anywhere).
"""
import pathlib
import shutil
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parent / "fixtures" / "zip"
OUT = HERE / "corpus" / "extract"

FIXTURE_SEEDS = [
    "01-infozip/methods.zip", "02-zipcrypto/7zip-zipcrypto.zip", "03-aes/bsdtar-aes.zip",
    "05-names/backslash.zip", "05-names/unicode-path-extra.zip", "07-unix/unix-modes.zip",
    "08-legacy/shrink.zip", "09-malformed/bad-crc.zip", "09-malformed/dup-local-offset.zip",
    "09-malformed/oversize.zip", "09-malformed/traversal.zip", "09-malformed/no-eocd.zip",
]
# The fuzz target extracts into sandbox/a/b/target; these reach the sandbox's other items.
OUTSIDE = "../../../outside"
UNIX = 0x031E
FILE_MODE, DIR_MODE, LINK_MODE = 0o100644, 0o040755, 0o120777


def entry(name, data=b"pwned", mode=FILE_MODE, local_name=None, extra=b""):
    return dict(name=name, data=data, mode=mode, local_name=local_name or name, extra=extra)


def unicode_path(stored, path):
    body = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + path
    return struct.pack("<HH", 0x7075, len(body)) + body


def build(entries, last_byte=0):
    out, central = b"", b""
    for e in entries:
        crc = zlib.crc32(e["data"])
        offset = len(out)
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, 0x52642B58, crc, len(e["data"]),
                           len(e["data"]), len(e["local_name"]), len(e["extra"]))
        out += e["local_name"] + e["extra"] + e["data"]
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, UNIX, 20, 0, 0, 0x52642B58, crc,
                               len(e["data"]), len(e["data"]), len(e["name"]), len(e["extra"]), 0, 0,
                               0, (e["mode"] << 16) | 0x20, offset)
        central += e["name"] + e["extra"]
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), start, 0)
    # The fuzz target reads its last byte as the way of extracting; the end record's comment
    # length is the last field, so one byte of comment carries it.
    return out[:-2] + struct.pack("<H", 1) + bytes([last_byte])


def overlapping():
    """a.txt's stored data quotes the local header of b.txt, whose central record points there."""
    quoted = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, 0x52642B58, zlib.crc32(b"b"), 1, 1, 5, 0)
    a_data = quoted + b"b.txt" + b"b" + b"tail"
    a = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, 0x52642B58, zlib.crc32(a_data), len(a_data),
                    len(a_data), 5, 0) + b"a.txt" + a_data
    central = b""
    for name, data, offset in ((b"a.txt", a_data, 0), (b"b.txt", b"b", 35)):
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, UNIX, 20, 0, 0, 0x52642B58, zlib.crc32(data),
                               len(data), len(data), 5, 0, 0, 0, 0, (FILE_MODE << 16) | 0x20, offset) + name
    return a + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(central), len(a), 0)


HOSTILE = {
    "climbing-names": [entry(b"../evil"), entry(b"../../../../evil"), entry(b"a/../../../evil"),
                       entry(b"..\\..\\evil"), entry(b"../", b"", DIR_MODE)],
    "nul-names": [entry(b"..\x00/..\x00/..\x00/evil"), entry(b"\x00../evil"), entry(b"..\x00/", b"", DIR_MODE),
                  entry(b"..\x00/" * 40 + b"outside/victim")],
    "absolute-and-drives": [entry(b"/outside/victim"), entry(b"C:\\..\\..\\evil"),
                            entry(b"\\\\server\\share\\..\\..\\evil"), entry(b"//x/../../evil")],
    "unicode-path": [entry(b"benign", extra=unicode_path(b"benign", b"../../../outside/victim"))],
    "local-name-differs": [entry(b"ok", local_name=b"../../../outside/victim")],
    "links-outside": [entry(b"l1", OUTSIDE.encode() + b"/victim", LINK_MODE),
                      entry(b"l2", b"/", LINK_MODE), entry(b"l3", b"x/../../..", LINK_MODE)],
    "file-through-link": [entry(b"esc", OUTSIDE.encode(), LINK_MODE), entry(b"esc/victim"),
                          entry(b"dot", b".", LINK_MODE), entry(b"dot/x")],
    "planted-names": [entry(b"pl", b"pwned", 0o100777), entry(b"ph", b"pwned", 0o100600),
                      entry(b"pd/inner"), entry(b"pd/", b"", 0o040777), entry(b"pd/new")],
}


def main():
    if OUT.exists():
        shutil.rmtree(OUT)
    OUT.mkdir(parents=True)
    for rel in FIXTURE_SEEDS:
        shutil.copyfile(FIXTURES / rel, OUT / pathlib.Path(rel).name)
    for name, entries in HOSTILE.items():
        for way in (0, 3, 6):  # refuse/never/folders, recover/always/folders, always/flat
            (OUT / f"{name}-{way}.zip").write_bytes(build(entries, way))
    (OUT / "overlapping.zip").write_bytes(overlapping())


if __name__ == "__main__":
    main()
