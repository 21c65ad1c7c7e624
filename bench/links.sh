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
cmake --build "$build" -j2 --target bench-links >/dev/null

work=$(mktemp -d /tmp/qp-bench-links-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 bench/links/make-pages.py "$work/gen"

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
best_ref=
best_ours=
for i in 1 2 3; do
  rm -rf "$work/ref" "$work/ours"
  cp -a "$work/gen" "$work/ref"
  cp -a "$work/gen" "$work/ours"
  mv "$work/ref/intro.htm" "$work/ref/start.htm"
  mv "$work/ours/intro.htm" "$work/ours/start.htm"
  sync
  t=$(date +%s%N)
  grep -rlZ --include='*.htm*' 'intro\.htm' "$work/ref" | xargs -0 sed -i 's/intro\.htm/start.htm/g'
  r=$(ms "$t")
  [ -z "$best_ref" ] || [ "$r" -lt "$best_ref" ] && best_ref=$r
  QT_QPA_PLATFORM=offscreen "$build/tests/tools/bench-links" "$work/ours" "$work/toc.xml" intro.htm start.htm > "$work/ours.txt"
  o=$(sed -n 's/^ours: \([0-9]*\) ms/\1/p' "$work/ours.txt")
  [ -z "$best_ours" ] || [ "$o" -lt "$best_ours" ] && best_ours=$o
done
if ! diff -r "$work/ref" "$work/ours" >/dev/null; then
  echo "links: the rewritten trees differ" >&2
  exit 1
fi
[ "$best_ref" -gt 0 ] || best_ref=1
echo "pages: 5000; $(sed -n 2p "$work/ours.txt"); grep+sed: $best_ref ms"
awk -v o="$best_ours" -v r="$best_ref" 'BEGIN { printf "links: %d ms, %.1fx\n", o, o / r }'

# One page of 20 MB naming the renamed page near its start.
python3 bench/links/make-big-page.py "$work/big/gen"
best_ref=
best_ours=
for i in 1 2 3; do
  rm -rf "$work/big/ref" "$work/big/ours"
  cp -a "$work/big/gen" "$work/big/ref"
  cp -a "$work/big/gen" "$work/big/ours"
  mv "$work/big/ref/intro.htm" "$work/big/ref/start.htm"
  mv "$work/big/ours/intro.htm" "$work/big/ours/start.htm"
  sync
  t=$(date +%s%N)
  grep -rlZ --include='*.htm*' 'intro\.htm' "$work/big/ref" | xargs -0 sed -i 's/intro\.htm/start.htm/g'
  r=$(ms "$t")
  [ -z "$best_ref" ] || [ "$r" -lt "$best_ref" ] && best_ref=$r
  QT_QPA_PLATFORM=offscreen "$build/tests/tools/bench-links" "$work/big/ours" "$work/big/toc.xml" intro.htm start.htm > "$work/big/ours.txt"
  o=$(sed -n 's/^ours: \([0-9]*\) ms/\1/p' "$work/big/ours.txt")
  [ -z "$best_ours" ] || [ "$o" -lt "$best_ours" ] && best_ours=$o
done
if ! diff -r "$work/big/ref" "$work/big/ours" >/dev/null; then
  echo "links-big-page: the rewritten trees differ" >&2
  exit 1
fi
[ "$best_ref" -gt 0 ] || best_ref=1
echo "big page: $(stat -c %s "$work/big/gen/big.htm") bytes; $(sed -n 2p "$work/big/ours.txt"); grep+sed: $best_ref ms"
awk -v o="$best_ours" -v r="$best_ref" 'BEGIN { printf "links-big-page: %d ms, %.1fx\n", o, o / r }'
