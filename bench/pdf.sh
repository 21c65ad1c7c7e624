#!/usr/bin/env bash
# Publishes a generated project of 200 pages as one PDF document and, in the
# same run, has headless Chromium print the same 200 pages joined into one
# HTML document (each page's body in a block that starts a new printed page):
# one process, one print.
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

# The pages in the contents' order, each body in a block of its own.
python3 - "$project" "$work/joined.html" <<'PY'
import re, sys, urllib.parse
import xml.etree.ElementTree as ET
project, out = sys.argv[1], sys.argv[2]
source = project.rsplit("/", 1)[0] + "/Source/"
blocks = []
for page in ET.parse(project).getroot().iter("page"):
    path = source + urllib.parse.unquote(page.get("source"))
    html = open(path, encoding="utf-8").read()
    body = re.search(r"<body[^>]*>(.*)</body>", html, re.S).group(1)
    blocks.append('<div style="break-before: page">%s</div>' % body)
with open(out, "w", encoding="utf-8") as f:
    f.write('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Bench</title></head>\n<body>\n')
    f.write("\n".join(blocks))
    f.write("\n</body></html>\n")
PY
i=$(grep -c 'break-before: page' "$work/joined.html")

t=$(date +%s%N)
"$chromium" --headless --no-sandbox --disable-gpu --print-to-pdf="$work/chromium.pdf" \
  "file://$work/joined.html" > /dev/null 2>&1
theirs=$(ms "$t")
[ "$theirs" -gt 0 ] || theirs=1

pages=$(qpdf --show-npages "$work/out/Bench.pdf")
echo "chromium: $theirs ms for $i pages in one document ($(qpdf --show-npages "$work/chromium.pdf") printed pages); our document: $pages pages"
awk -v p="$ours" -v c="$theirs" 'BEGIN { printf "pdf: %d ms, %.1fx\n", p, p / c }'
