#!/usr/bin/env bash
# Colours a generated 5 MB HTML file from scratch with the program's HTML
# definition and compares the time with KSyntaxHighlighting's command-line
# tool on the same file in the same run; also times the model's work for one
# typed character at the top of a 20,000-line page.
# Prints "highlight: N ms, R.Rx" (R: the tool's time / ours; goal at least
# 1.0) and "keystroke: N us" (goal under 1000).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup libkf5syntaxhighlighting-tools
build=build-bench-highlight

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target qp_editor_model >/dev/null
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -DQT_NO_KEYWORDS -Isrc $(pkg-config --cflags Qt6Widgets pugixml) \
  bench/highlight/BenchHighlight.cpp "$build/libqp_editor_model.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets pugixml icu-uc icu-i18n libpcre2-16) -o "$build/bench-highlight"

work=$(mktemp -d /tmp/qp-bench-highlight-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work/page.html" <<'PY'
import random, sys
random.seed(7)
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
out = ['<!DOCTYPE html>', '<html>', '<head>', '<title>Benchmark page</title>',
       '<style type="text/css">body { font-family: sans-serif; }</style>', '</head>', '<body>']
size = 0
n = 0
while size < 5 * 1024 * 1024:
    n += 1
    text = " ".join(random.choice(words) for _ in range(12))
    block = [
        '<div class="section" id="s%d">' % n,
        '  <h2 title=\'Section %d\'>Section %d &amp; more</h2>' % (n, n),
        '  <!-- note %d: %s -->' % (n, text[:30]),
        '  <p class="text">%s <a href="page%d.html" target="_blank">link</a> &lt;tag&gt;</p>' % (text, n),
        '  <!-- a comment that goes on',
        '       over two lines -->',
        '  <table border="0" cellpadding="2"><tr><td>%s</td><td>%d</td></tr></table>' % (text[:20], n),
        '</div>',
    ]
    out.extend(block)
    size += sum(len(l) + 1 for l in block)
out += ['</body>', '</html>']
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
best_kate=
for i in 1 2 3; do
  t=$(date +%s%N)
  kate-syntax-highlighter -f ansi -s HTML "$work/page.html" > /dev/null
  k=$(ms "$t")
  [ -z "$best_kate" ] || [ "$k" -lt "$best_kate" ] && best_kate=$k
done
"$build/bench-highlight" tests/fixtures/editor/model/html-definition.xml "$work/page.html" > "$work/ours.txt"
ours=$(sed -n 's/^ours: \([0-9]*\) ms.*/\1/p' "$work/ours.txt")
[ "$ours" -gt 0 ] || ours=1
echo "file: $(stat -c %s "$work/page.html") bytes; $(head -1 "$work/ours.txt" | sed 's/^ours: //'); kate-syntax-highlighter: $best_kate ms"
awk -v o="$ours" -v k="$best_kate" 'BEGIN { printf "highlight: %d ms, %.1fx\n", o, k / o }'
grep '^keystroke:' "$work/ours.txt"
