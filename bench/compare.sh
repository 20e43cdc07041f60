#!/usr/bin/env bash
# twzip beside Info-ZIP zip/unzip, 7-Zip (7zz) and bsdtar on one deterministic corpus, in one
# run: compressing, testing and extracting the small files, the mixed tree and the big file,
# and listing, several runs each. Prints min/median/max wall time, CPU time, peak memory,
# archive size and every tool's ratio to twzip as a Markdown table, then each job's ratio to
# Info-ZIP beside the best peer and the goal. Corpus and outputs live on tmpfs so that the
# disk does not decide.
#
# Usage: bench/compare.sh [--quick] [--runs N] [--twzip PATH] [--only JOBS] [--keep]
#   --quick      small corpus (64 MiB big file, 2,000 small files) for a quick run
#   --runs N     runs per tool and job (default 3)
#   --twzip PATH the program to measure (default build/bin/twzip)
#   --only JOBS  comma-separated subset of c6small,c6mixed,c6big,c1mixed,list,tmixed,tbig,
#                xsmall,xmixed,xbig (default: all but c1mixed)
#   --keep       keep the corpus in the tmpfs folder for the next run
#   --tmp DIR    tmpfs folder (default /dev/shm)
# Needs: zip, unzip, 7zz (package 7zip), bsdtar (libarchive-tools), GNU time, python3.
set -euo pipefail

QUICK=0
RUNS=3
TWZIP=build/bin/twzip
ONLY=c6small,c6mixed,c6big,list,tmixed,tbig,xsmall,xmixed,xbig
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
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
# The three sources: the small files alone, the mixed tree (text, records, random data and
# the small files: everything but the big file) and the big file alone.
declare -A SRC_DIR=([small]=$TREE/small [mixed]=$TREE [big]=$TREE/big)
declare -A SRC_ITEMS=([small]=. [mixed]="text bin small" [big]=big.bin)

# One result line per run: job tool wall-microseconds peakKiB archiveBytes cpu-seconds
RESULTS=$OUT/results.txt
: > "$RESULTS"

# measure JOB TOOL ARCHIVE-OR-- DIR-TO-RUN-IN COMMAND...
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

compress_runs() { # LEVEL SOURCE
  local l=$1 src=$2 a op=c$1$2
  local dir=${SRC_DIR[$src]}
  local -a items
  read -r -a items <<< "${SRC_ITEMS[$src]}"
  want "$op" || return 0
  for ((r = 0; r < RUNS; r++)); do
    a=$OUT/tw.zip; rm -f "$a"
    measure "$op" twzip "$a" "$dir" "$TWZIP" add -r "-$l" "$a" "${items[@]}"
    a=$OUT/iz.zip; rm -f "$a"
    measure "$op" zip "$a" "$dir" zip -q -r "-$l" "$a" "${items[@]}"
    a=$OUT/7z.zip; rm -f "$a"
    measure "$op" 7zz "$a" "$dir" 7zz a -bd -tzip "-mx=$l" "$a" "${items[@]}"
    a=$OUT/bt.zip; rm -f "$a"
    measure "$op" bsdtar "$a" "$dir" bsdtar --format zip --options "zip:compression-level=$l" -cf "$a" "${items[@]}"
  done
  rm -f "$OUT"/{tw,iz,7z,bt}.zip
}

for src in small mixed big; do compress_runs 6 $src; done
compress_runs 1 mixed

if want list; then
  for ((r = 0; r < RUNS; r++)); do
    measure list twzip - "$OUT" "$TWZIP" list "$MANY"
    measure list zip - "$OUT" unzip -l "$MANY"
    measure list 7zz - "$OUT" 7zz l -bd "$MANY"
    measure list bsdtar - "$OUT" bsdtar -tvf "$MANY"
  done
fi

# Testing and extraction read the same archive for every tool: the source packed by
# Info-ZIP zip -6.
reference() { # SOURCE -> path of its archive
  local src=$1 ref=$OUT/ref-$1.zip
  local -a items
  read -r -a items <<< "${SRC_ITEMS[$src]}"
  [ -f "$ref" ] || (cd "${SRC_DIR[$src]}" && zip -q -r -6 "$ref" "${items[@]}")
  echo "$ref"
}

for src in mixed big; do
  want "t$src" || continue
  REF=$(reference $src)
  for ((r = 0; r < RUNS; r++)); do
    measure "t$src" twzip - "$OUT" "$TWZIP" test "$REF"
    measure "t$src" zip - "$OUT" unzip -tq "$REF"
    measure "t$src" 7zz - "$OUT" 7zz t -bd "$REF"
    # bsdtar has no test: decoding everything to nowhere checks every CRC the same way.
    measure "t$src" bsdtar - "$OUT" bsdtar -xOf "$REF"
  done
done

X=$OUT/x
for src in small mixed big; do
  want "x$src" || continue
  REF=$(reference $src)
  for ((r = 0; r < RUNS; r++)); do
    rm -rf "$X"; mkdir "$X"; measure "x$src" twzip - "$OUT" "$TWZIP" extract -d "$X" "$REF"
    rm -rf "$X"; mkdir "$X"; measure "x$src" zip - "$OUT" unzip -q "$REF" -d "$X"
    rm -rf "$X"; mkdir "$X"; measure "x$src" 7zz - "$OUT" 7zz x -bd -y "-o$X" "$REF"
    rm -rf "$X"; mkdir "$X"; measure "x$src" bsdtar - "$OUT" bsdtar -xf "$REF" -C "$X"
  done
  rm -rf "$X"
done

# ---------------------------------------------------------------- table
INPUT_BYTES=$(du -sb "$TREE" | cut -f1)
INPUT_FILES=$(find "$TREE" -type f | wc -l)
MIXED_MIB=$(( $(du -sb "$TREE/text" "$TREE/bin" "$TREE/small" | awk '{s += $1} END {print s}') / 1048576 ))
BIG_MIB=$(( $(stat -c %s "$TREE/big/big.bin") / 1048576 ))
SMALL_FILES=$(find "$TREE/small" -type f | wc -l)
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "Corpus: $SET, $INPUT_FILES files, $((INPUT_BYTES / 1048576)) MiB: $SMALL_FILES small files, a mixed tree of"
echo "$MIXED_MIB MiB (the small files among them) and a big file of $BIG_MIB MiB; 100,000-entry archive for list;"
echo "$RUNS runs each; $(date -u +%Y-%m-%d); $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p' | head -1)," \
  "$(free -g | awk '/^Mem:/{print $2}') GiB; load average at the end: $LOAD"
echo
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
ops = ['c6small', 'c6mixed', 'c6big', 'c1mixed', 'list', 'tmixed', 'tbig', 'xsmall', 'xmixed', 'xbig']
names = {'c6small': 'compress small files -6', 'c6mixed': 'compress mixed tree -6',
         'c6big': 'compress big file -6', 'c1mixed': 'compress mixed tree -1', 'list': 'list 100k',
         'tmixed': 'test mixed', 'tbig': 'test big entry', 'xsmall': 'extract small files',
         'xmixed': 'extract mixed', 'xbig': 'extract big entry'}
goals = {'c6small': 0.50, 'c6mixed': 0.35, 'c6big': 0.40, 'list': 0.30, 'tmixed': 0.30,
         'tbig': 0.25, 'xsmall': 0.60, 'xmixed': 0.35, 'xbig': 0.25}
tools = ['twzip', 'zip', '7zz', 'bsdtar']
label = {'zip': 'Info-ZIP', '7zz': '7zz', 'bsdtar': 'bsdtar', 'twzip': 'twzip'}
data = {}
for op, tool, us, kib, size, cpu in rows:
    d = data.setdefault((op, tool), {'t': [], 'm': [], 's': [], 'c': []})
    d['t'].append(int(us) / 1e6); d['m'].append(int(kib) / 1024); d['s'].append(int(size))
    d['c'].append(float(cpu))
med = lambda op, tool, k='t': statistics.median(data[(op, tool)][k])
print('| job | tool | min s | median s | max s | CPU s | peak MiB | archive MiB | time / twzip | CPU / twzip | size / twzip |')
print('|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|')
for op in ops:
    base = data.get((op, 'twzip'))
    for tool in tools:
        d = data.get((op, tool))
        if not d:
            continue
        size = d['s'][-1]
        cpu = med(op, tool, 'c')
        tr = '%.2f' % (med(op, tool) / med(op, 'twzip')) if base else '-'
        bc = med(op, 'twzip', 'c') if base else 0
        cr = '%.2f' % (cpu / bc) if bc > 0 else '-'
        sr = '%.3f' % (size / base['s'][-1]) if base and size and base['s'][-1] else '-'
        print('| %s | %s | %.2f | %.2f | %.2f | %.2f | %.0f | %s | %s | %s | %s |' % (
            names[op], label[tool], min(d['t']), med(op, tool), max(d['t']), cpu, max(d['m']),
            '%.1f' % (size / 1048576) if size else '-', tr, cr, sr))

# Each job as a ratio to Info-ZIP (lower is faster), beside the best of the others.
print()
print('| job | twzip / Info-ZIP | best peer | goal |')
print('|---|---:|---|---:|')
def versus(op, k):
    if (op, 'zip') not in data:
        return {}
    iz = med(op, 'zip', k)
    return {t: med(op, t, k) / iz for t in tools if (op, t) in data and iz > 0}
for op in ops:
    r = versus(op, 't')
    if 'twzip' not in r:
        continue
    best = min(r, key=r.get)
    goal = '≤ %.2f' % goals[op] if op in goals else '-'
    print('| %s | %.2f | %.2f (%s) | %s |' % (names[op], r['twzip'], r[best], label[best], goal))
# Archive size at level 6: the mixed tree and the big file together.
parts = [op for op in ('c6mixed', 'c6big') if (op, 'zip') in data]
if parts:
    total = {t: sum(data[(op, t)]['s'][-1] for op in parts) for t in tools if all((op, t) in data for op in parts)}
    if 'zip' in total and 'twzip' in total:
        sizes = {t: v / total['zip'] for t, v in total.items()}
        best = min(sizes, key=sizes.get)
        print('| archive size at level 6 (%s) | %.3f | %.3f (%s) | ≤ 0.990 |' % (
            ' + '.join(names[op].replace('compress ', '').replace(' -6', '') for op in parts),
            sizes['twzip'], sizes[best], label[best]))
PY
echo
echo "Times are wall-clock seconds; CPU s is the median of user + system time (what a busy machine"
echo "disturbs least). A ratio above 1: the tool took longer than twzip (or its archive is larger)."
echo "In the second table a ratio below 1: faster than Info-ZIP; the best peer may be twzip itself."
echo "Peak memory is the largest resident set of the runs."
