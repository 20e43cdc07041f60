#!/usr/bin/env bash
# Level-6 compression speed and archive size of twzip beside Info-ZIP zip -6 on the same
# files, in one run. Usage: bench/compress_vs_zip.sh [TWZIP] [FOLDER]
# Without FOLDER a mixed 200 MB sample (text, binary, incompressible) is made once.
set -euo pipefail
TWZIP=$(realpath "${1:-build/bin/twzip}")
DATA=${2:-}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [ -z "$DATA" ]; then
  DATA="$WORK/data"
  mkdir -p "$DATA"
  python3 - "$DATA" <<'PY'
import os, random, sys
d = sys.argv[1]
random.seed(5)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(4000)]
with open(os.path.join(d, 'text.txt'), 'w') as f:
    for _ in range(12_000_000 // 8):
        f.write(random.choice(words) + (' ' if random.random() < 0.9 else '\n'))
with open(os.path.join(d, 'binary.bin'), 'wb') as f:
    for i in range(60):
        f.write(bytes((j * i + (j >> 7)) & 0xFF for j in range(1 << 20)))
with open(os.path.join(d, 'random.bin'), 'wb') as f:
    f.write(os.urandom(40 << 20))
with open(os.path.join(d, 'zeros.bin'), 'wb') as f:
    f.write(bytes(60 << 20))
PY
fi
BYTES=$(du -sb "$DATA" | cut -f1)
run() { # name command...
  local name=$1; shift
  local t0 t1
  sync
  t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
  echo "$name $t0 $t1"
}
cd "$DATA"
read -r _ a0 a1 < <(run twzip "$TWZIP" add -r -6 "$WORK/tw.zip" .)
read -r _ b0 b1 < <(run zip zip -q -r -6 "$WORK/iz.zip" .)
mb() { python3 -c "print(f'{$BYTES/1e6/($2-$1):8.1f}')"; }
printf '%-10s %10s %14s\n' tool "MB/s" "archive bytes"
printf '%-10s %10s %14s\n' twzip "$(mb "$a0" "$a1")" "$(stat -c %s "$WORK/tw.zip")"
printf '%-10s %10s %14s\n' "zip -6" "$(mb "$b0" "$b1")" "$(stat -c %s "$WORK/iz.zip")"
echo "input: $BYTES bytes"
