#!/usr/bin/env bash
# The link updater renames a page referenced from 5,000 pages (every
# reference a whole path, so a plain substring rewrite gives the same
# bytes), timed over both passes against `grep -rl` + `sed -i` doing the same
# rewrite of a copy of the tree in the same run. Both trees must end up
# byte-identical.
# Prints "links: N ms, R.Rx" (R: our time / grep+sed's; goal at most 1.0).
# Then the same for one page of 20 MB that names the renamed page near its
# start: "links-big-page: N ms, R.Rx" (goal at most 2.0).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup grep sed
build=build-bench-links

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${QP_JOBS:-2}" --target bench-links >/dev/null

work=$(mktemp -d /tmp/qp-bench-links-XXXXXX)
trap 'rm -rf "$work"' EXIT
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
# compare DIR NAME DESCRIPTION: renames intro.htm in two copies of DIR/gen,
# by grep+sed and by us, best of 3 each; checks both give the same tree and
# prints DESCRIPTION with the run's figures, then "NAME: N ms, R.Rx".
compare() {
  local dir=$1 name=$2 description=$3 best_ref= best_ours= i t r o
  for i in 1 2 3; do
    rm -rf "$dir/ref" "$dir/ours"
    cp -a "$dir/gen" "$dir/ref"
    cp -a "$dir/gen" "$dir/ours"
    mv "$dir/ref/intro.htm" "$dir/ref/start.htm"
    mv "$dir/ours/intro.htm" "$dir/ours/start.htm"
    sync
    t=$(date +%s%N)
    grep -rlZ --include='*.htm*' 'intro\.htm' "$dir/ref" | xargs -0 sed -i 's/intro\.htm/start.htm/g'
    r=$(ms "$t")
    [ -z "$best_ref" ] || [ "$r" -lt "$best_ref" ] && best_ref=$r
    QT_QPA_PLATFORM=offscreen "$build/tests/tools/bench-links" "$dir/ours" "$dir/toc.xml" intro.htm start.htm > "$dir/ours.txt"
    o=$(sed -n 's/^ours: \([0-9]*\) ms/\1/p' "$dir/ours.txt")
    [ -z "$best_ours" ] || [ "$o" -lt "$best_ours" ] && best_ours=$o
  done
  if ! diff -r "$dir/ref" "$dir/ours" >/dev/null; then
    echo "$name: the rewritten trees differ" >&2
    exit 1
  fi
  [ "$best_ref" -gt 0 ] || best_ref=1
  echo "$description; $(sed -n 2p "$dir/ours.txt"); grep+sed: $best_ref ms"
  awk -v n="$name" -v o="$best_ours" -v r="$best_ref" 'BEGIN { printf "%s: %d ms, %.1fx\n", n, o, o / r }'
}

mkdir -p "$work/pages"
python3 bench/links/make-pages.py "$work/pages/gen"
compare "$work/pages" links "pages: 5000"

# One page of 20 MB naming the renamed page near its start.
python3 bench/links/make-big-page.py "$work/big/gen"
compare "$work/big" links-big-page "big page: $(stat -c %s "$work/big/gen/big.htm") bytes"
