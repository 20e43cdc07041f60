#!/usr/bin/env bash
# Batch extraction of many small archives: the batch wizard ("Process one folder", every
# archive extracted beside itself) beside `for a in *.zip; do unzip -q "$a"; done`, on
# 200 archives of 100 small files each (made with Info-ZIP zip -6). Both must give the same
# tree, checked with diff -r. The wizard's time runs from Start to the completion page; the
# time of its whole program (Qt start-up and corpus-independent set-up included) is shown too.
# Usage: bench/batch_extract.sh [BATCH_EXTRACT_RUN] [ROUNDS] [ARCHIVES] [FILES]
# The work folder is on /dev/shm when there is one (set BENCH_DIR to choose another), so that
# the disk does not decide the result. Prints the best wall time of each and their ratio.
set -euo pipefail
RUNNER=$(realpath "${1:-build/bench/batch_extract_run}")
ROUNDS=${2:-3}
ARCHIVES=${3:-200}
FILES=${4:-100}
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "needs Info-ZIP zip and unzip" >&2; exit 1; }
BENCH_DIR=${BENCH_DIR:-$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)}
WORK=$(mktemp -d "$BENCH_DIR/tw-bench-batch-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The wizard keeps its settings and its error log here, not in the user's folders.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$WORK/corpus"

# Archive aNNN.zip holds aNNN/fMMM.txt: lines of text of a few hundred bytes to a few KiB,
# different in every file; names differ between archives, so one folder takes all of them.
python3 - "$WORK/src" "$ARCHIVES" "$FILES" <<'PY'
import os, random, sys
root, archives, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(19)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(2000)]
for a in range(archives):
    folder = os.path.join(root, f"a{a:03d}", f"a{a:03d}")
    os.makedirs(folder)
    for f in range(files):
        text = ' '.join(random.choice(words) for _ in range(random.randint(40, 700)))
        with open(os.path.join(folder, f"f{f:03d}.txt"), 'w') as out:
            out.write(text + '\n')
PY
for d in "$WORK"/src/a*; do
  (cd "$d" && zip -q -6 -r "$WORK/corpus/$(basename "$d").zip" .)
done
rm -rf "$WORK/src"
echo "corpus: $ARCHIVES archives of $FILES files, $(du -sk "$WORK/corpus" | cut -f1) KiB of archives, work folder: $BENCH_DIR"

fresh() { # a copy of the corpus to extract in
  rm -rf "$WORK/$1"
  cp -r "$WORK/corpus" "$WORK/$1"
}
now() { date +%s.%N; }

best_tw= best_uz= best_whole=
for ((r = 1; r <= ROUNDS; r++)); do
  fresh tw
  start=$(now)
  line=$("$RUNNER" "$WORK/tw")
  whole=$(awk "BEGIN{print $(now) - $start}")
  tw=${line#seconds }
  fresh uz
  start=$(now)
  (cd "$WORK/uz" && for a in *.zip; do unzip -q "$a"; done)
  uz=$(awk "BEGIN{print $(now) - $start}")
  diff -r "$WORK/tw" "$WORK/uz" >/dev/null || { echo "the wizard's tree differs from unzip's" >&2; exit 1; }
  echo "round $r: wizard $tw s (whole program $whole s), unzip loop $uz s"
  if [ -z "$best_tw" ] || awk "BEGIN{exit !($tw < $best_tw)}"; then best_tw=$tw; fi
  if [ -z "$best_whole" ] || awk "BEGIN{exit !($whole < $best_whole)}"; then best_whole=$whole; fi
  if [ -z "$best_uz" ] || awk "BEGIN{exit !($uz < $best_uz)}"; then best_uz=$uz; fi
done
printf 'best of %d: wizard %.3f s (whole program %.3f s), unzip loop %.3f s, ratio %.2f (whole program %.2f)\n' \
  "$ROUNDS" "$best_tw" "$best_whole" "$best_uz" "$(awk "BEGIN{print $best_tw / $best_uz}")" \
  "$(awk "BEGIN{print $best_whole / $best_uz}")"
