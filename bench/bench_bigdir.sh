#!/usr/bin/env bash
# Memory and time of twzip on directories of a million entries:
#   list     `twzip list` of an archive of 1,000,000 stored entries (goal: peak < 200 MB)
#   recover  `twzip list --recover` of 128 MiB of local headers without a central directory,
#            1,000,000 entries of 134 bytes each (goal: peak < 250 MB and < 5 s)
# Each entry is named "dirNNN/file-NNNNNNN.txt" (23 bytes, 1000 folders). The archives are
# made once in the temporary folder ($TMPDIR, else /dev/shm). Peak memory (largest resident
# set) and wall time come from GNU time; the median of --runs runs (default 3) counts.
# Usage: bench/bench_bigdir.sh [--twzip PATH] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."

TWZIP=build/bin/twzip
RUNS=3
while [ $# -gt 0 ]; do
    case "$1" in
    --twzip) TWZIP=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    *) echo "usage: $0 [--twzip PATH] [--runs N]" >&2; exit 3 ;;
    esac
done
[ -x "$TWZIP" ] || { echo "no twzip at $TWZIP (build first)" >&2; exit 3; }
command -v /usr/bin/time >/dev/null || { echo "GNU time is missing (package time)" >&2; exit 3; }

DIR=${TMPDIR:-/dev/shm}
LIST_ZIP=$DIR/tw-bench-1m.zip
HEADERS_ZIP=$DIR/tw-bench-1m-headers.zip

python3 - "$LIST_ZIP" "$HEADERS_ZIP" <<'EOF'
import os, struct, sys, zlib

ENTRIES = 1_000_000
DOS = 0x52642B58

def name(i):
    return b"dir%03d/file-%07d.txt" % (i % 1000, i)

def local(n, data):
    crc = zlib.crc32(data)
    return struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, DOS, crc, len(data), len(data), len(n), 0) + n + data

def list_archive(path):
    if os.path.exists(path):
        return
    out, central, offset = [], [], 0
    data = b"x"
    for i in range(ENTRIES):
        n = name(i)
        rec = local(n, data)
        out.append(rec)
        central.append(struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, 0, DOS, zlib.crc32(data),
                                   1, 1, len(n), 0, 0, 0, 0, 0o100644 << 16, offset) + n)
        offset += len(rec)
    cd = b"".join(central)
    # Zip64 end record and locator: a million entries do not fit 16 bits.
    z64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, ENTRIES, ENTRIES, len(cd), offset)
    loc = struct.pack("<IIQI", 0x07064B50, 0, offset + len(cd), 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, len(cd), offset, 0)
    with open(path + ".part", "wb") as f:
        f.write(b"".join(out))
        f.write(cd + z64 + loc + end)
    os.rename(path + ".part", path)

def headers_only(path):
    if os.path.exists(path):
        return
    data = b"d" * 81  # 30 + 23 + 81 = 134 bytes an entry, 128 MiB in all
    with open(path + ".part", "wb") as f:
        f.write(b"".join(local(name(i), data) for i in range(ENTRIES)))
    os.rename(path + ".part", path)

list_archive(sys.argv[1])
headers_only(sys.argv[2])
EOF

# Prints "seconds peak-KiB" of the median run (by time).
measure() {
    local runs=() out
    out=$(mktemp)
    for _ in $(seq "$RUNS"); do
        /usr/bin/time -f "%e %M" -o "$out" "$TWZIP" "$@" > /dev/null 2>&1
        runs+=("$(tail -1 "$out")")
    done
    rm -f "$out"
    printf '%s\n' "${runs[@]}" | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p"
}

report() { # name seconds kib mem-goal-MB time-goal-s
    local mb
    mb=$(awk "BEGIN { printf \"%.1f\", $3 / 1024 }")
    local verdict=ok
    awk "BEGIN { exit !($mb >= $4) }" && verdict="OVER the memory goal"
    [ -n "${5:-}" ] && awk "BEGIN { exit !($2 >= $5) }" && verdict="OVER the time goal"
    printf '%-8s %8.2f s %9s MB   goal < %s MB%s   %s\n' "$1" "$2" "$mb" "$4" "${5:+ and < $5 s}" "$verdict"
}

read -r t m < <(measure list "$LIST_ZIP")
report list "$t" "$m" 200
read -r t m < <(measure list --recover "$HEADERS_ZIP")
report recover "$t" "$m" 250 5
