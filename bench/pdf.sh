#!/usr/bin/env bash
# Publishes a generated project of 200 pages as one PDF document and, in the
# same run, prints the same pages one by one with headless Chromium.
# Prints "pdf: N ms, R.Rx" (R: publish time / Chromium's time; goal: at most 1.5).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP_TESTS=ON > /dev/null
cmake --build "$build" -j "${JOBS:-3}" --target qp-publish > /dev/null
driver="$build/tests/tools/qp-publish"
chromium=$(command -v chromium || command -v chromium-browser)

work=$(mktemp -d /tmp/qp-bench-pdf-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$top/tests/tools/make-project" "$work/project" --pages 200 --name Bench > /dev/null
project="$work/project/Bench.qpj"

export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

t=$(date +%s%N)
"$driver" "$project" pdf "$work/out" 2> "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
ours=$(ms "$t")

mkdir -p "$work/chromium"
t=$(date +%s%N)
i=0
while IFS= read -r page; do
  i=$((i + 1))
  "$chromium" --headless --no-sandbox --disable-gpu --print-to-pdf="$work/chromium/$i.pdf" \
    "file://$page" > /dev/null 2>&1
done < <(find "$work/project/Source" -name '*.html' | sort)
theirs=$(ms "$t")
[ "$theirs" -gt 0 ] || theirs=1

pages=$(qpdf --show-npages "$work/out/Bench.pdf")
echo "chromium: $theirs ms for $i pages; our document: $pages pages"
awk -v p="$ours" -v c="$theirs" 'BEGIN { printf "pdf: %d ms, %.1fx\n", p, p / c }'
