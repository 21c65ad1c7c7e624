#!/usr/bin/env bash
# Publishes a generated project of 5,000 pages (50 top-level chapters of 10
# sub-chapters of 10 pages) as Web-based help and compares the time with
# `cp -r` of the same source folder, measured in the same run.
# Prints "publish: N ms, R.Rx" (R: publish time / copy time; goal: at most 2.0)
# and then "publish-output: N ms, R.Rx", the publish time against `cp -r` of
# the folder the publish wrote (the same files and bytes; goal: at most 1.0),
# and "publish-run: N ms, R.Rx", the run's own time as qp-publish reports it
# (reading the project to the last file written, without the process start
# a user publishing from the program never pays) against the same copy.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP_TESTS=ON > /dev/null
cmake --build "$build" -j "${JOBS:-3}" --target qp-publish > /dev/null
driver="$build/tests/tools/qp-publish"

work=$(mktemp -d /tmp/qp-bench-web-XXXXXX)
trap 'rm -rf "$work"' EXIT
project="$work/project"
mkdir -p "$project/Source"

python3 - "$project" <<'PY'
import os, sys
project = sys.argv[1]
source = os.path.join(project, "Source")
toc = []
for c in range(1, 51):
    toc.append('<chapter name="Chapter %d">' % c)
    for s in range(1, 11):
        toc.append('<chapter name="Section %d.%d">' % (c, s))
        folder = os.path.join(source, "c%02d" % c, "s%02d" % s)
        os.makedirs(folder)
        for p in range(1, 11):
            name = "page%02d.html" % p
            with open(os.path.join(folder, name), "w") as f:
                f.write("<html><head><title>Page %d.%d.%d</title></head><body>\n" % (c, s, p))
                f.write("<h1>Page %d.%d.%d</h1>\n" % (c, s, p))
                f.write("<p>%s</p>\n" % ("Lorem ipsum dolor sit amet. " * 20))
                f.write("</body></html>\n")
            toc.append('<page name="Page %d.%d.%d" source="c%02d/s%02d/%s" key="topic %d, section %d.%d, page%02d" desc="Page %d of section %d.%d"/>'
                       % (c, s, p, c, s, name, c, c, s, p, p, c, s))
        toc.append('</chapter>')
    toc.append('</chapter>')
with open(os.path.join(project, "Bench.qpj"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<QuillpathProject>\n<Source>Nil</Source>\n<TOC>\n<helpbook name="Bench">\n')
    f.write("\n".join(toc))
    f.write('\n</helpbook>\n</TOC>\n<Workshop/>\n<Publishers>\n<WebHelp>\n'
            '<HelpInfo title="Bench" folder="Help"/>\n<FontSize reg="11" sm="Bench Help" f1="#000000" f2="18" f3="0"/>\n'
            '</WebHelp>\n</Publishers>\n</QuillpathProject>\n')
PY

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
sync
# Warm the page cache, then take the best of three of each.
cp -r "$project/Source" "$work/warm"
best_copy=; best_pub=; best_run=
for i in 1 2 3; do
  rm -rf "$work/copy" "$work/out"
  t=$(date +%s%N); cp -r "$project/Source" "$work/copy"; c=$(ms "$t")
  t=$(date +%s%N); QP_PUBLISH_RUN_TIME=1 "$driver" "$project/Bench.qpj" web "$work/out" 2> "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }; p=$(ms "$t")
  r=$(sed -n 's/^qp-publish: run \([0-9]*\) ms$/\1/p' "$work/err.txt")
  [ -z "$best_copy" ] || [ "$c" -lt "$best_copy" ] && best_copy=$c
  [ -z "$best_pub" ] || [ "$p" -lt "$best_pub" ] && best_pub=$p
  [ -z "$best_run" ] || [ "$r" -lt "$best_run" ] && best_run=$r
done
# The published folder itself, copied the same way.
best_out=
for i in 1 2 3; do
  rm -rf "$work/outcopy"
  t=$(date +%s%N); cp -r "$work/out" "$work/outcopy"; o=$(ms "$t")
  [ -z "$best_out" ] || [ "$o" -lt "$best_out" ] && best_out=$o
done
[ "$best_copy" -gt 0 ] || best_copy=1
[ "$best_out" -gt 0 ] || best_out=1
pages=$(ls "$work/out" | grep -c '^index_' || true)
echo "copy: $best_copy ms; framesets written: $pages"
out_files=$(find "$work/out" -type f | wc -l)
out_mb=$(du -sm "$work/out" | cut -f1)
echo "published: $out_files files, $out_mb MB; copy of the output: $best_out ms"
awk -v p="$best_pub" -v c="$best_copy" 'BEGIN { printf "publish: %d ms, %.1fx\n", p, p / c }'
awk -v p="$best_pub" -v c="$best_out" 'BEGIN { printf "publish-output: %d ms, %.1fx\n", p, p / c }'
awk -v p="$best_run" -v c="$best_out" 'BEGIN { printf "publish-run: %d ms, %.1fx\n", p, p / c }'
