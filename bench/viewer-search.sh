#!/usr/bin/env bash
# The viewer's full-text search over 5,000 generated pages whose term occurs
# only in the bodies of a known subset, against `rg -l -i -F` over the same
# folder in the same run. Both must find the same pages.
# Prints "viewer-search: N ms, R.Rx" (R: our time / ripgrep's; goal at most 1.0).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup ripgrep
build=build-bench-viewer

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j3 --target bench-viewer-search >/dev/null

work=$(mktemp -d /tmp/qp-bench-viewer-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import random, sys, os
random.seed(11)
root = sys.argv[1]
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
toc = ['<?xml version="1.0" encoding="UTF-8"?>', '<helpbook name="Bench">']
expected = []
for n in range(5000):
    folder = "part%02d" % (n // 100)
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    name = "%s/page%04d.html" % (folder, n)
    body = []
    for p in range(20):
        body.append("<p class=\"t\">%s <b>%s</b> &amp; <a href=\"x%d.html\">more</a></p>" %
                    (" ".join(random.choice(words) for _ in range(15)), random.choice(words), p))
    if n % 37 == 0:
        body.insert(10, "<p>The Quokka &eacute;t&eacute; here</p>")
        expected.append(name)
    page = ("<!DOCTYPE html>\n<html><head><title>Page %d</title><style>p { margin: 0 }</style></head>\n<body>\n%s\n</body></html>\n"
            % (n, "\n".join(body)))
    open(os.path.join(root, name), "w").write(page)
    toc.append('<page name="Page %d" source="%s" key="" desc=""/>' % (n, name))
toc.append('</helpbook>')
open(os.path.join(root, "toc.xml"), "w").write("\n".join(toc) + "\n")
open(os.path.join(root, "expected.txt"), "w").write("\n".join(sorted(expected)) + "\n")
PY

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
best_rg=
for i in 1 2 3; do
  t=$(date +%s%N)
  (cd "$work" && rg -l -i -F quokka --glob '*.html' . | sed 's|^\./||' | sort > "$work/rg.txt")
  r=$(ms "$t")
  [ -z "$best_rg" ] || [ "$r" -lt "$best_rg" ] && best_rg=$r
done
best_ours=
for i in 1 2 3; do
  QT_QPA_PLATFORM=offscreen "$build/tests/tools/bench-viewer-search" "$work" quokka > "$work/ours.txt"
  o=$(sed -n 's/^ours: \([0-9]*\) ms/\1/p' "$work/ours.txt")
  [ -z "$best_ours" ] || [ "$o" -lt "$best_ours" ] && best_ours=$o
done
sed 1d "$work/ours.txt" | sort > "$work/ours-found.txt"
if ! cmp -s "$work/ours-found.txt" "$work/expected.txt" || ! cmp -s "$work/rg.txt" "$work/expected.txt"; then
  echo "viewer-search: the pages found differ (ours $(wc -l < "$work/ours-found.txt"), ripgrep $(wc -l < "$work/rg.txt"), expected $(wc -l < "$work/expected.txt"))" >&2
  exit 1
fi
[ "$best_rg" -gt 0 ] || best_rg=1
echo "pages: 5000, found: $(wc -l < "$work/expected.txt"); ripgrep: $best_rg ms"
awk -v o="$best_ours" -v r="$best_rg" 'BEGIN { printf "viewer-search: %d ms, %.1fx\n", o, o / r }'
