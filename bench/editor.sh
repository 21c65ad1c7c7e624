#!/usr/bin/env bash
# Opens a generated 20,000-line HTML page in an 800 x 600 code editor field
# and types 200 characters at its top, each timed from the key event to the
# end of the paint that shows the line coloured again; "open" times the text
# set to the first paint with the page coloured. The reference does the same
# in the same run: a Qt 5 QPlainTextEdit coloured by KSyntaxHighlighting's
# HTML definition, same font, size and platform (offscreen).
# Prints "keystroke: N ms, R.Rx" (median), "keystroke-max: N ms, R.Rx" and
# "open: N ms, R.Rx" (median of 3 runs); R = ours / the reference's.
# Goals: keystroke at most 1.0x, open at most 1.5x.
# Then, best of 3 runs each:
#   "replace-all: N ms, R.Rx": every "Section" replaced by "Part" (the Find
#     window's Replace All, until the page is coloured again and painted)
#     against QTextCursor replacements inside one edit block; goal R <= 1.0.
#   "long-line-click: N ms": a click at the far end of a 1,000,000-character
#     single-word line, with its paint; goal under 50 ms.
#   "open-rss: N MB, R.Rx": resident memory after opening the page, colouring
#     it and typing one key, against the reference's; goal R <= 1.0.
#   "type-minified: N ms": the slowest of 50 keys typed on a 1 MB one-line
#     minified page, half at its end and half at random places, until the
#     line is coloured again and painted; goal 16 ms (one frame).
#   "type-comments: N ms": the same on a 1 MB minified line with a comment
#     every 200 characters and no tag that opens a block; goal 8 ms.
#   "type-tag-starts: N ms" and "type-php: N ms": the slowest of 20 keys
#     typed in the middle of a 1,000,000-character line of "<a " (tag
#     starts without a closing bracket), or of "<?php ", repeated; goal
#     16 ms each.
#   "type-long-word: N ms": the slowest of 20 keys typed inside a
#     1,000,000-character word; goal 16 ms.
#   "print-long-word: N ms": one printed A4 page whose line holds a
#     200,000-character run without a blank; goal 1,000 ms.
# Then, best of 3 runs each, on the page repeated to 10 MB and to 100 MB:
#   "replace-all-100mb: N ms", "undo-100mb: N ms" and "redo-100mb: N ms":
#     Replace All of "Section" by "Part", its Undo and its Redo, each until
#     it returned and the field painted; "growth: R.Rx" = the 100 MB figure
#     / the 10 MB one, for each; goal R <= 12 (linear: 10).
#   "split-line: N ms, R.Rx": Replace All of "ab " by the line end over a
#     1,000,000-character line (333,333 lines made), until it returned and
#     the field painted, against "split-line-within", a Replace All of the
#     same count of matches within lines of 99 characters; goal R <= 2.
#   "replace-all-window: N ms, R.Rx": Replace All through a real code window
#     on the 20,000-line page against the reference's replace-all; goal R <= 1.0.
#   "open-rss-100mb: N MB, R.Rx": the open-rss figure on the 100 MB page
#     against the reference's on the same page; goal R <= 1.25.
#   scripts/bench editor [KEYS (200)]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
keys=${1:-200}
scripts/setup qtbase5-dev libkf5syntaxhighlighting-dev
build=build-bench-editor
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
export QUILLPATH_RESOURCES="$top/resources"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP_TESTS=OFF >/dev/null
cmake --build "$build" -j"${QP_JOBS:-2}" --target qp_editor_control qp_codewindow >/dev/null
libs=("$build/libqp_editor_control.a" "$build/libqp_app.a" "$build/libqp_project.a"
      "$build/libqp_editor_model.a" "$build/libqp_core.a")
# The field alone, and (for replace-all-window) with the code window, whose
# libraries would otherwise count in the field's resident memory.
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -DQT_NO_KEYWORDS -Isrc $(pkg-config --cflags Qt6Widgets Qt6PrintSupport pugixml) \
  bench/editor/BenchEditor.cpp -Wl,--start-group "${libs[@]}" -Wl,--end-group \
  $(pkg-config --libs Qt6Widgets Qt6Svg Qt6PrintSupport Qt6Network pugixml icu-uc icu-i18n libpcre2-16 xcb) \
  -o "$build/bench-editor"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -DQT_NO_KEYWORDS -DQP_BENCH_CODEWIN -Isrc \
  $(pkg-config --cflags Qt6Widgets Qt6PrintSupport pugixml) \
  bench/editor/BenchEditor.cpp -Wl,--start-group "$build/libqp_codewindow.a" "${libs[@]}" -Wl,--end-group \
  $(pkg-config --libs Qt6Widgets Qt6Svg Qt6PrintSupport Qt6Network Qt6Qml Qt6Multimedia \
    Qt6MultimediaWidgets Qt6WebEngineWidgets pugixml icu-uc icu-i18n libpcre2-16 xcb) \
  -o "$build/bench-editor-window"
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -fPIC -I/usr/include/KF5/KSyntaxHighlighting -I/usr/include/KF5 \
  $(pkg-config --cflags Qt5Widgets) bench/editor/RefEditor.cpp \
  -lKF5SyntaxHighlighting $(pkg-config --libs Qt5Widgets) -o "$build/ref-editor"

work=$(mktemp -d /tmp/qp-bench-editor-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work/page.html" <<'PY'
import random, sys
random.seed(11)
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
out = ['<!DOCTYPE html>', '<html>', '<head>', '<title>Benchmark page</title>', '</head>', '<body>']
n = 0
while len(out) < 20000 - 2:
    n += 1
    text = " ".join(random.choice(words) for _ in range(10))
    out += [
        '<div class="section" id="s%d">' % n,
        '  <h2 title="Section %d">Section %d &amp; more</h2>' % (n, n),
        '  <!-- note %d: %s -->' % (n, text[:30]),
        '  <p class="text">%s <a href="page%d.html">link</a> &lt;tag&gt;</p>' % (text, n),
        '</div>',
    ]
out = out[:20000 - 2] + ['</body>', '</html>']
open(sys.argv[1], "w").write("\n".join(out))
PY

for run in 1 2 3; do
  "$build/bench-editor" tests/fixtures/editor/model/html-definition.xml "$work/page.html" "$keys" > "$work/ours$run.txt"
  "$build/ref-editor" "$work/page.html" "$keys" > "$work/ref$run.txt"
done
python3 - "$work" <<'PY'
import statistics, sys, os
work = sys.argv[1]
def load(name):
    opens, keys = [], []
    for run in (1, 2, 3):
        for line in open(os.path.join(work, "%s%d.txt" % (name, run))):
            kind, value = line.split(":")
            value = float(value.split()[0])
            if kind == "open":
                opens.append(value)
            else:
                keys.append(value / 1000.0)
    return statistics.median(opens), statistics.median(keys), max(keys)
o_open, o_key, o_max = load("ours")
r_open, r_key, r_max = load("ref")
print("keystroke: %.2f ms, %.1fx" % (o_key, o_key / r_key))
print("keystroke-max: %.2f ms, %.1fx" % (o_max, o_max / r_max))
print("open: %.0f ms, %.1fx" % (o_open, o_open / r_open))
print("(reference: keystroke %.2f ms, keystroke-max %.2f ms, open %.0f ms)" % (r_key, r_max, r_open))
def p90(name):
    keys = []
    for run in (1, 2, 3):
        keys += [float(l.split(":")[1].split()[0]) / 1000.0
                 for l in open(os.path.join(work, "%s%d.txt" % (name, run))) if l.startswith("key")]
    keys.sort()
    return keys[int(len(keys) * 0.9)]
print("(90th percentile: ours %.2f ms, reference %.2f ms)" % (p90("ours"), p90("ref")))
PY

best() {  # best (lowest) of the "NAME: N" lines of three runs
  local name=$1; shift
  for run in 1 2 3; do "$@" 2>/dev/null | sed -n "s/^$name: \([0-9.]*\).*/\1/p"; done | sort -g | head -1
}
def=tests/fixtures/editor/model/html-definition.xml
o_rep=$(best replace-all "$build/bench-editor" replace-all "$def" "$work/page.html")
r_rep=$(best replace-all "$build/ref-editor" replace-all "$work/page.html")
o_click=$(best long-line-click "$build/bench-editor" long-line-click "$def" 1000000)
o_rss=$(best open-rss "$build/bench-editor" open-rss "$def" "$work/page.html")
r_rss=$(best open-rss "$build/ref-editor" open-rss "$work/page.html")
o_minified=$(best type-minified "$build/bench-editor" type-minified "$def" 1000000)
o_comments=$(best type-comments "$build/bench-editor" type-comments "$def" 1000000)
o_longword=$(best type-long-word "$build/bench-editor" type-long-word "$def" 1000000)
o_tags=$(best type-tag-starts "$build/bench-editor" type-tag-starts "$def" 1000000)
o_php=$(best type-php "$build/bench-editor" type-php "$def" 1000000)
o_print=$(best print-long-word "$build/bench-editor" print-long-word "$def" 200000)
python3 - "$o_rep" "$r_rep" "$o_click" "$o_rss" "$r_rss" <<'PY'
import sys
o_rep, r_rep, o_click, o_rss, r_rss = map(float, sys.argv[1:])
print("replace-all: %.0f ms, %.1fx" % (o_rep, o_rep / r_rep))
print("long-line-click: %.1f ms" % o_click)
print("open-rss: %.0f MB, %.1fx" % (o_rss / 1024, o_rss / r_rss))
print("(reference: replace-all %.0f ms, open-rss %.0f MB)" % (r_rep, r_rss / 1024))
PY
echo "type-minified: $o_minified ms"
echo "type-comments: $o_comments ms"
echo "type-long-word: $o_longword ms"
echo "type-tag-starts: $o_tags ms"
echo "type-php: $o_php ms"
echo "print-long-word: $o_print ms"

# Large pages: the body of the page repeated up to the size.
for mb in 10 100; do
  python3 - "$work/page.html" "$work/page$mb.html" "$mb" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
head, body, tail = lines[:6], lines[6:-2], lines[-2:]
target = int(sys.argv[3]) << 20
out, size = list(head), 0
while size < target:
    out += body
    size += sum(len(l) + 1 for l in body)
open(sys.argv[2], "w").write("\n".join(out + tail))
PY
done
for mb in 10 100; do
  for run in 1 2 3; do
    "$build/bench-editor" large-run "$def" "$work/page$mb.html" 2>/dev/null > "$work/large$mb-$run.txt"
  done
done
pick() {  # best (lowest) of the "NAME: N" lines of the three runs on the page of MB
  sed -n "s/^$1: \([0-9.]*\).*/\1/p" "$work/large$2-"*.txt | sort -g | head -1
}
o_rep10=$(pick replace-all-large 10)
o_undo10=$(pick undo-large 10)
o_rep100=$(pick replace-all-large 100)
o_undo100=$(pick undo-large 100)
o_redo10=$(pick redo-large 10)
o_redo100=$(pick redo-large 100)
o_split=$(best split-line "$build/bench-editor" split-line "$def" 1000000)
o_within=$(best split-line-within "$build/bench-editor" split-line-within "$def" 1000000)
o_win=$(best replace-all-window "$build/bench-editor-window" replace-all-window "$def" "$work/page.html")
python3 - "$o_rep10" "$o_undo10" "$o_redo10" "$o_rep100" "$o_undo100" "$o_redo100" "$o_win" "$r_rep" \
  "$o_split" "$o_within" <<'PY'
import sys
rep10, undo10, redo10, rep100, undo100, redo100, win, ref, split, within = map(float, sys.argv[1:])
print("replace-all-100mb: %.0f ms, growth: %.1fx" % (rep100, rep100 / rep10))
print("undo-100mb: %.0f ms, growth: %.1fx" % (undo100, undo100 / undo10))
print("redo-100mb: %.0f ms, growth: %.1fx" % (redo100, redo100 / redo10))
print("split-line: %.0f ms, %.1fx (split-line-within: %.0f ms)" % (split, split / within, within))
print("replace-all-window: %.0f ms, %.1fx" % (win, win / ref))
print("(10 MB: replace-all %.0f ms, undo %.0f ms, redo %.0f ms)" % (rep10, undo10, redo10))
PY

# Memory on the 100 MB page, best of 3 each.
o_rss100=$(best open-rss "$build/bench-editor" open-rss "$def" "$work/page100.html")
r_rss100=$(best open-rss "$build/ref-editor" open-rss "$work/page100.html")
python3 - "$o_rss100" "$r_rss100" <<'PY'
import sys
ours, ref = map(float, sys.argv[1:])
print("open-rss-100mb: %.0f MB, %.1fx" % (ours / 1024, ours / ref))
print("(reference: open-rss-100mb %.0f MB)" % (ref / 1024))
PY
