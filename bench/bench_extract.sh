#!/usr/bin/env bash
# Extraction speed and peak memory of twzip beside Info-ZIP unzip on one 1 GiB entry of
# mixed compressible data (made with Info-ZIP zip -6), in one run.
# Usage: bench/bench_extract.sh [TWZIP] [ROUNDS]
# The work folder is on /dev/shm when it has room (set BENCH_DIR to choose another), so
# that the disk does not decide the result; both tools write to the same file system.
set -euo pipefail
TWZIP=$(realpath "${1:-build/bin/twzip}")
ROUNDS=${2:-2}
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "needs Info-ZIP zip and unzip" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
if [ -z "${BENCH_DIR:-}" ]; then
  BENCH_DIR=/tmp
  if [ -d /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -1)" -gt $((5 * 1024 * 1024)) ]; then
    BENCH_DIR=/dev/shm
  fi
fi
WORK=$(mktemp -d "$BENCH_DIR/tw-bench-extract-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# 1 GiB: text of a small vocabulary, structured binary, incompressible and zero runs, in
# 16 MiB blocks that differ from each other.
python3 - "$WORK/big.dat" <<'PY'
import os, random, sys
random.seed(11)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(5000)]
text = ' '.join(random.choice(words) for _ in range(1_600_000)).encode()[: 8 << 20]
binary = bytes((j * 7 + (j >> 9)) & 0xFF for j in range(4 << 20))
noise = os.urandom(3 << 20)
block = text + binary + noise + bytes(1 << 20)
assert len(block) == 16 << 20
with open(sys.argv[1], 'wb') as f:
    for i in range(64):
        f.write(i.to_bytes(8, 'little') + block[8:])
PY
BYTES=$(stat -c %s "$WORK/big.dat")
(cd "$WORK" && zip -q -6 big.zip big.dat)
rm "$WORK/big.dat"
echo "entry: $BYTES bytes, archive: $(stat -c %s "$WORK/big.zip") bytes, work folder: $BENCH_DIR"

measure() { # label outdir command...
  local label=$1 out=$2; shift 2
  rm -rf "$out"
  mkdir -p "$out"
  /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null
  local wall rss cpu
  cpu=$(awk -F': ' '/User time|System time/ {s+=$2} END {print s}' "$WORK/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$WORK/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
  [ "$(stat -c %s "$out/big.dat")" = "$BYTES" ] || { echo "$label: wrong output size" >&2; exit 1; }
  rm -rf "$out"
  echo "$label $wall $rss $cpu"
}

declare -A best_wall best_rss best_cpu
for ((r = 1; r <= ROUNDS; r++)); do
  for tool in twzip unzip; do
    if [ "$tool" = twzip ]; then
      line=$(measure twzip "$WORK/out-tw" "$TWZIP" extract -o -d "$WORK/out-tw" "$WORK/big.zip")
    else
      line=$(measure unzip "$WORK/out-uz" unzip -q -o "$WORK/big.zip" -d "$WORK/out-uz")
    fi
    read -r _ wall rss cpu <<<"$line"
    if [ -z "${best_wall[$tool]:-}" ] || awk "BEGIN{exit !($wall < ${best_wall[$tool]})}"; then
      best_wall[$tool]=$wall
    fi
    if [ -z "${best_cpu[$tool]:-}" ] || awk "BEGIN{exit !($cpu < ${best_cpu[$tool]})}"; then
      best_cpu[$tool]=$cpu
    fi
    if [ -z "${best_rss[$tool]:-}" ] || [ "$rss" -gt "${best_rss[$tool]}" ]; then
      best_rss[$tool]=$rss
    fi
  done
done

printf '%-8s %10s %10s %10s %16s\n' tool "seconds" "MB/s" "CPU s" "peak RSS (KiB)"
for tool in twzip unzip; do
  printf '%-8s %10.2f %10.1f %10.2f %16s\n' "$tool" "${best_wall[$tool]}" \
    "$(awk "BEGIN{print $BYTES/1e6/${best_wall[$tool]}}")" "${best_cpu[$tool]}" "${best_rss[$tool]}"
done
echo "best of $ROUNDS rounds; peak RSS is the largest seen"
