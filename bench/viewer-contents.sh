#!/usr/bin/env bash
# The viewer's contents and index lists on generated published help: Expand
# and Collapse of 25,025 and 200,200 contents rows, and the opening of a
# 100 MB tsindex.xml of 1.9M entries.
# Prints "expand-200k: N ms", "collapse-200k: N ms" (goals: at most 1 s each
# and at most 10x the 25k figure) and "index-open-100mb: N ms, M MB" (goals:
# at most 3 s and at most twice the file's size in resident growth); best
# of three runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=build-bench-viewer

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j3 --target bench-viewer-contents >/dev/null

work=$(mktemp -d /tmp/qp-bench-contents-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import os, sys
root = sys.argv[1]
small_index = '<?xml version="1.0" encoding="UTF-8"?>\n<helpindex><topic name="a" source="p.html"/></helpindex>\n'
def toc(folder, tops):
    os.makedirs(folder)
    with open(os.path.join(folder, "tstoc.xml"), "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<helpbook name="Bench">\n')
        for a in range(tops):
            out.write('<chapter name="Part %d">\n' % a)
            for b in range(10):
                out.write('<chapter name="Section %d.%d">\n' % (a, b))
                for c in range(99):
                    out.write('<page name="Page %d.%d.%d" source="p%d/s%d/page%d.html"/>\n' % (a, b, c, a, b, c))
                out.write('</chapter>\n')
            out.write('</chapter>\n')
        out.write('</helpbook>\n')
    open(os.path.join(folder, "tsindex.xml"), "w").write(small_index)
toc(os.path.join(root, "small"), 25)
toc(os.path.join(root, "large"), 200)
index = os.path.join(root, "index")
os.makedirs(index)
open(os.path.join(index, "tstoc.xml"), "w").write('<helpbook name="I"><page name="P" source="p.html"/></helpbook>\n')
words = "aim bold cut data edit font grid help icon jump key".split()
with open(os.path.join(index, "tsindex.xml"), "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<helpindex>\n')
    for i in range(1900000):
        out.write('<topic name="%s %d" source="p%d/%d.html"/>\n' % (words[i % 11], i, i // 10000, i))
    out.write('</helpindex>\n')
PY

best() { sort -n | head -1; }
export QUILLPATH_RESOURCES="$top/resources"
for i in 1 2 3; do
  QT_QPA_PLATFORM=offscreen "$build/tests/tools/bench-viewer-contents" "$work/small" "$work/large" "$work/index" \
    > "$work/run$i.txt"
done
size=$(( $(stat -c %s "$work/index/tsindex.xml") / 1048576 ))
e25=$(sed -n 's/^expand-25025: \([0-9.]*\) ms/\1/p' "$work"/run*.txt | best)
c25=$(sed -n 's/^collapse-25025: \([0-9.]*\) ms/\1/p' "$work"/run*.txt | best)
e200=$(sed -n 's/^expand-200200: \([0-9.]*\) ms/\1/p' "$work"/run*.txt | best)
c200=$(sed -n 's/^collapse-200200: \([0-9.]*\) ms/\1/p' "$work"/run*.txt | best)
line=$(grep -h '^index-open:' "$work"/run*.txt | sort -t' ' -k2 -n | head -1)
echo "expand-25k: $e25 ms"
echo "collapse-25k: $c25 ms"
echo "expand-200k: $e200 ms"
echo "collapse-200k: $c200 ms"
echo "index file: $size MB; $line"
echo "$line" | awk '{ printf "index-open-100mb: %d ms, %d MB\n", $2, $4 }'
