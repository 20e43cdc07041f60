#!/usr/bin/env python3
"""Writes the seed corpora of the legacy decoder fuzz targets from the fixture archives.

Each seed is the 4-byte harness header (legacy_fuzz_support.h) followed by one raw compressed
stream from tests/fixtures/zip/08-legacy. Only entries with small streams are taken, so the
corpus stays small. Usage: tests/fuzz/make_legacy_seeds.py (from anywhere).
"""
import json
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parent / "fixtures" / "zip"
MAX_STREAM = 64 * 1024
MAX_DECLARED = 1 << 20


def stream_at(zip_bytes, offset, csize):
    sig, = struct.unpack_from("<I", zip_bytes, offset)
    assert sig == 0x04034B50, "no local header"
    nlen, xlen = struct.unpack_from("<HH", zip_bytes, offset + 26)
    start = offset + 30 + nlen + xlen
    return zip_bytes[start:start + csize]


def main():
    manifest = json.loads((FIXTURES / "manifest.json").read_text())
    for archive in manifest["archives"]:
        if archive["category"] != "08-legacy":
            continue
        data = (FIXTURES / archive["file"]).read_bytes()
        for e in archive["entries"]:
            method, csize = e["method"], e["compressed_size"]
            if not 1 <= method <= 6 or csize > MAX_STREAM:
                continue
            if method == 1:
                target, choice = "unshrink", 0
            elif method <= 5:
                target, choice = "unreduce", method - 2
            else:
                target, choice = "explode", int(e["flags"], 16) & 6
            size = min(e["size"], MAX_DECLARED)
            header = bytes([choice]) + size.to_bytes(3, "little")
            out = HERE / "corpus" / target / ("seed-" + pathlib.Path(e["name"]).stem)
            out.parent.mkdir(parents=True, exist_ok=True)
            out.write_bytes(header + stream_at(data, e["local_header_offset"], csize))
            print(out.relative_to(HERE), len(header) + csize)


if __name__ == "__main__":
    main()
