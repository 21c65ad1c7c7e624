#!/bin/sh
# compare-golden.sh QP_PUBLISH FORMAT PROJECT OUTDIR GOLDEN
# Publishes the project with qp-publish and compares the output folder with
# a golden folder: the list of every file (MANIFEST.txt) and each file the
# golden folder holds, byte for byte.
set -e
tool=$1 format=$2 project=$3 out=$4 golden=$5
rm -rf "$out"
"$tool" "$project" "$format" "$out"
listing=$(cd "$out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$listing" != "$(cat "$golden/MANIFEST.txt")" ]; then
    echo "the files differ from $golden/MANIFEST.txt:"
    printf '%s\n' "$listing" | diff "$golden/MANIFEST.txt" - || true
    exit 1
fi
status=0
for f in $(cd "$golden" && find . -type f ! -name MANIFEST.txt | sed 's|^\./||' | tr ' ' '?'); do
    for g in "$golden"/$f; do
        rel=${g#"$golden"/}
        cmp "$g" "$out/$rel" || status=1
    done
done
exit $status
