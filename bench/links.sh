#!/usr/bin/env bash
# The link updater renames a page referenced from 5,000 pages (every
# reference a whole path, so a plain substring rewrite gives the same
# bytes), timed over both passes against `grep -rl` + `sed -i` doing the same
# rewrite of a copy of the tree in the same run. Both trees must end up
# byte-identical.
# Prints "links: N ms, R.Rx" (R: our time / grep+sed's; goal at most 1.0).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup grep sed
build=build-bench-links

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target bench-links >/dev/null

work=$(mktemp -d /tmp/qp-bench-links-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work/gen" <<'PY'
import os, random, sys
random.seed(5)
root = sys.argv[1]
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
os.makedirs(root)
open(os.path.join(root, "intro.htm"), "w").write("<html><body><p>Introduction</p></body></html>\n")
toc = ['<?xml version="1.0" encoding="UTF-8"?>', '<helpbook name="Bench">',
       '<page name="Intro" source="intro.htm" key="" desc=""/>',
       '<page name="Intro top" source="intro.htm#top" key="" desc=""/>']
for n in range(5000):
    folder = "" if n < 100 else "part%02d/" % (n // 100)
    up = "" if not folder else "../"
    if folder:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    name = "%spage%04d.html" % (folder, n)
    body = []
    for p in range(20):
        body.append("<p>%s <a href=\"x%d.html\">more</a></p>" %
                    (" ".join(random.choice(words) for _ in range(15)), p))
    body.insert(5, "<p>See the <a href=\"%sintro.htm\">introduction</a>.</p>" % up)
    body.insert(15, "<p><a href=\"%sintro.htm#top\">Top</a></p>" % up)
    page = ("<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=UTF-8\"><title>Page %d</title></head>\n<body>\n%s\n</body></html>\n"
            % (n, "\n".join(body)))
    open(os.path.join(root, name), "w").write(page)
    toc.append('<page name="Page %d" source="%s" key="" desc=""/>' % (n, name))
toc.append('</helpbook>')
open(os.path.join(root, "..", "toc.xml"), "w").write("\n".join(toc) + "\n")
PY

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
