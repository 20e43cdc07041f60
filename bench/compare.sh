#!/usr/bin/env bash
# twzip beside Info-ZIP zip/unzip, 7-Zip (7zz) and bsdtar on one deterministic corpus, in one
# run: compression at levels 6 and 1, listing, testing and extraction, several runs each.
# Prints min/median/max wall time, CPU time, peak memory, archive size and every tool's ratio
# to twzip as a Markdown table. Corpus and outputs live on tmpfs so that the disk does not decide.
#
# Usage: bench/compare.sh [--quick] [--runs N] [--twzip PATH] [--only OPS] [--keep]
#   --quick      small corpus (64 MiB big file, 2,000 small files) for a quick run
#   --runs N     runs per tool and operation (default 3)
#   --twzip PATH the program to measure (default build/bin/twzip)
#   --only OPS   comma-separated subset of c6,c1,list,test,extract
#   --keep       keep the corpus in the tmpfs folder for the next run
#   --tmp DIR    tmpfs folder (default /dev/shm)
# Needs: zip, unzip, 7zz (package 7zip), bsdtar (libarchive-tools), GNU time, python3.
set -euo pipefail

QUICK=0
RUNS=3
TWZIP=build/bin/twzip
ONLY=c6,c1,list,test,extract
KEEP=0
TMPROOT=/dev/shm
while [ $# -gt 0 ]; do
  case $1 in
    --quick) QUICK=1 ;;
    --runs) RUNS=$2; shift ;;
    --twzip) TWZIP=$2; shift ;;
    --only) ONLY=$2; shift ;;
    --keep) KEEP=1 ;;
    --tmp) TMPROOT=$2; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 3 ;;
  esac
  shift
done
TWZIP=$(realpath "$TWZIP")
for t in "$TWZIP" zip unzip 7zz bsdtar /usr/bin/time python3; do
  command -v "$t" >/dev/null || { echo "compare.sh: $t is missing (scripts/ensure-packages.sh)" >&2; exit 2; }
done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: --runs needs a positive number" >&2; exit 3; }

if [ $QUICK = 1 ]; then SET=quick; else SET=full; fi
CORPUS=$TMPROOT/tw-bench-corpus-$SET
OUT=$(mktemp -d "$TMPROOT/tw-bench-out.XXXXXX")
cleanup() {
  rm -rf "$OUT"
  [ $KEEP = 1 ] || rm -rf "$CORPUS"
}
trap cleanup EXIT

# ---------------------------------------------------------------- corpus
# Seeded generators only: the same bytes on every machine and every run.
STAMP="corpus-v2-$SET"
if [ "$(cat "$CORPUS/.stamp" 2>/dev/null)" != "$STAMP" ]; then
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS/tree"
  echo "compare.sh: making the $SET corpus in $CORPUS ..." >&2
  python3 - "$CORPUS" "$SET" <<'PY'
import os, random, struct, sys, zipfile
root, kind = sys.argv[1], sys.argv[2]
quick = kind == 'quick'
MiB = 1 << 20
rng = random.Random(20240611)
tree = os.path.join(root, 'tree')
letters = 'abcdefghijklmnopqrstuvwxyz'
words = [''.join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(6000)]
# Zipf-like word frequencies, as in prose (cumulative once: choices() would sum per call).
cum, acc = [], 0.0
for i in range(len(words)):
    acc += 1.0 / (i + 1)
    cum.append(acc)

def text(nbytes):
    out, n = [], 0
    while n < nbytes:
        line = ' '.join(rng.choices(words, cum_weights=cum, k=rng.randint(4, 16))).capitalize() + '.\n'
        out.append(line)
        n += len(line)
    return ''.join(out).encode()[:nbytes]

def binary(nbytes):
    # Records of slowly changing integers, small codes and now and then a name: compresses
    # like program data.
    out = []
    n = 0
    v = 0
    while n < nbytes:
        steps = rng.choices(range(-40, 91), k=256)
        codes = rng.randbytes(256)
        recs = []
        for k in range(256):
            v = (v + steps[k]) & 0xFFFFFFFF
            recs.append(struct.pack('<IHH', v, codes[k] & 15, 0x1234 if codes[k] < 180 else codes[k] * 257))
        recs.append(rng.choice(words).encode().ljust(16, b'\0'))
        block = b''.join(recs)
        out.append(block)
        n += len(block)
    return b''.join(out)[:nbytes]

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)

write(os.path.join(tree, 'text/prose.txt'), text((16 if quick else 96) * MiB))
write(os.path.join(tree, 'bin/records.bin'), binary((8 if quick else 48) * MiB))
write(os.path.join(tree, 'bin/random.bin'), rng.randbytes((8 if quick else 48) * MiB))

small = 2000 if quick else 20000
for i in range(small):
    d = os.path.join(tree, 'small', 'd%03d' % (i // 100))
    n = rng.randint(100, 8000)
    data = text(n) if i % 3 else binary(n)
    write(os.path.join(d, 'f%05d.%s' % (i, 'txt' if i % 3 else 'dat')), data)

# The big file: 1 MiB blocks drawn from text, binary and random pools.
pool = [text(MiB) for _ in range(6)] + [binary(MiB) for _ in range(4)] + [rng.randbytes(MiB) for _ in range(3)]
os.makedirs(os.path.join(tree, 'big'), exist_ok=True)
with open(os.path.join(tree, 'big/big.bin'), 'wb') as f:
    for _ in range(64 if quick else 1024):
        f.write(rng.choice(pool))

# Fixed modification times, so that archives do not depend on when the corpus was made.
for dirpath, dirnames, filenames in os.walk(tree):
    for n in filenames + dirnames:
        os.utime(os.path.join(dirpath, n), (1_700_000_000, 1_700_000_000))

# The 100,000-entry archive for listing: tiny stored entries, as a source tree has.
with zipfile.ZipFile(os.path.join(root, 'many.zip'), 'w', zipfile.ZIP_STORED) as z:
    for i in range(100000):
        info = zipfile.ZipInfo('src/m%03d/file_%06d.c' % (i // 1000, i), (2023, 11, 14, 22, 13, 20))
        info.external_attr = 0o644 << 16
        z.writestr(info, b'int f%d;\n' % i)
PY
  echo "$STAMP" > "$CORPUS/.stamp"
fi
TREE=$CORPUS/tree
MANY=$CORPUS/many.zip

# ---------------------------------------------------------------- measuring
# One result line per run: op tool wall-microseconds peakKiB archiveBytes cpu-seconds
RESULTS=$OUT/results.txt
: > "$RESULTS"

# measure OP TOOL ARCHIVE-OR-- DIR-TO-RUN-IN COMMAND...
measure() {
  local op=$1 tool=$2 archive=$3 cwd=$4
  shift 4
  local t0 t1 mem cpu size=0
  t0=$(date +%s%N)
  if ! (cd "$cwd" && /usr/bin/time -f "%M %U %S" -o "$OUT/mem" "$@" >"$OUT/log" 2>&1); then
    echo "compare.sh: $tool failed at $op:" >&2
    tail -5 "$OUT/log" >&2
    return 0
  fi
  t1=$(date +%s%N)
  read -r mem cpu < <(tail -1 "$OUT/mem" | awk '{print $1, $2 + $3}')
  [ "$archive" != - ] && size=$(stat -c %s "$archive")
  echo "$op $tool $(( (t1 - t0) / 1000 )) $mem $size $cpu" >> "$RESULTS"
}

want() { [[ ",$ONLY," == *",$1,"* ]]; }

compress_runs() { # LEVEL
  local l=$1 a
  for ((r = 0; r < RUNS; r++)); do
    a=$OUT/tw.zip; rm -f "$a"
    measure "c$l" twzip "$a" "$TREE" "$TWZIP" add -r "-$l" "$a" .
    a=$OUT/iz.zip; rm -f "$a"
    measure "c$l" zip "$a" "$TREE" zip -q -r "-$l" "$a" .
    a=$OUT/7z.zip; rm -f "$a"
    measure "c$l" 7zz "$a" "$TREE" 7zz a -bd -tzip "-mx=$l" "$a" .
    a=$OUT/bt.zip; rm -f "$a"
    measure "c$l" bsdtar "$a" "$TREE" bsdtar --format zip --options "zip:compression-level=$l" -cf "$a" .
  done
  rm -f "$OUT"/{tw,iz,7z,bt}.zip
}

want c6 && compress_runs 6
want c1 && compress_runs 1

# Listing, testing and extraction read the same archives for every tool: the 100,000-entry
# archive for listing, the corpus packed by Info-ZIP zip -6 for testing and extraction.
REF=$OUT/ref.zip
if want test || want extract; then
  (cd "$TREE" && zip -q -r -6 "$REF" .)
fi
if want list; then
  for ((r = 0; r < RUNS; r++)); do
    measure list twzip - "$OUT" "$TWZIP" list "$MANY"
    measure list zip - "$OUT" unzip -l "$MANY"
    measure list 7zz - "$OUT" 7zz l -bd "$MANY"
    measure list bsdtar - "$OUT" bsdtar -tvf "$MANY"
  done
fi
if want test; then
  for ((r = 0; r < RUNS; r++)); do
    measure test twzip - "$OUT" "$TWZIP" test "$REF"
    measure test zip - "$OUT" unzip -tq "$REF"
    measure test 7zz - "$OUT" 7zz t -bd "$REF"
    # bsdtar has no test: decoding everything to nowhere checks every CRC the same way.
    measure test bsdtar - "$OUT" bsdtar -xOf "$REF"
  done
fi
if want extract; then
  X=$OUT/x
  for ((r = 0; r < RUNS; r++)); do
    rm -rf "$X"; mkdir "$X"; measure extract twzip - "$OUT" "$TWZIP" extract -d "$X" "$REF"
    rm -rf "$X"; mkdir "$X"; measure extract zip - "$OUT" unzip -q "$REF" -d "$X"
    rm -rf "$X"; mkdir "$X"; measure extract 7zz - "$OUT" 7zz x -bd -y "-o$X" "$REF"
    rm -rf "$X"; mkdir "$X"; measure extract bsdtar - "$OUT" bsdtar -xf "$REF" -C "$X"
  done
  rm -rf "$X"
fi

# ---------------------------------------------------------------- table
INPUT_BYTES=$(du -sb "$TREE" | cut -f1)
INPUT_FILES=$(find "$TREE" -type f | wc -l)
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "Corpus: $SET, $INPUT_FILES files, $((INPUT_BYTES / 1048576)) MiB; 100,000-entry archive for list;"
echo "$RUNS runs each; $(date -u +%Y-%m-%d); $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p' | head -1)," \
  "$(free -g | awk '/^Mem:/{print $2}') GiB; load average at the end: $LOAD"
echo
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
ops = ['c6', 'c1', 'list', 'test', 'extract']
names = {'c6': 'compress -6', 'c1': 'compress -1', 'list': 'list 100k', 'test': 'test', 'extract': 'extract'}
tools = ['twzip', 'zip', '7zz', 'bsdtar']
label = {'zip': 'Info-ZIP', '7zz': '7zz', 'bsdtar': 'bsdtar', 'twzip': 'twzip'}
data = {}
for op, tool, us, kib, size, cpu in rows:
    d = data.setdefault((op, tool), {'t': [], 'm': [], 's': [], 'c': []})
    d['t'].append(int(us) / 1e6); d['m'].append(int(kib) / 1024); d['s'].append(int(size))
    d['c'].append(float(cpu))
print('| operation | tool | min s | median s | max s | CPU s | peak MiB | archive MiB | time / twzip | CPU / twzip | size / twzip |')
print('|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|')
for op in ops:
    base = data.get((op, 'twzip'))
    for tool in tools:
        d = data.get((op, tool))
        if not d:
            continue
        med = statistics.median(d['t'])
        size = d['s'][-1]
        cpu = statistics.median(d['c'])
        tr = '%.2f' % (med / statistics.median(base['t'])) if base else '-'
        bc = statistics.median(base['c']) if base else 0
        cr = '%.2f' % (cpu / bc) if bc > 0 else '-'
        sr = '%.3f' % (size / base['s'][-1]) if base and size and base['s'][-1] else '-'
        print('| %s | %s | %.2f | %.2f | %.2f | %.2f | %.0f | %s | %s | %s | %s |' % (
            names[op], label[tool], min(d['t']), med, max(d['t']), cpu, max(d['m']),
            '%.1f' % (size / 1048576) if size else '-', tr, cr, sr))
PY
echo
echo "Times are wall-clock seconds; CPU s is the median of user + system time (what a busy machine"
echo "disturbs least). A ratio above 1: the tool took longer than twzip (or its archive is larger)."
echo "Peak memory is the largest resident set of the runs."
