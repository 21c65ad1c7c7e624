#!/bin/sh
# compare-golden.sh QP-PUBLISH FORMAT PROJECT OUTDIR GOLDEN
# Publishes PROJECT with the driver and compares OUTDIR with a golden folder:
# the list of every file (MANIFEST.txt) and each golden file byte for byte,
# the generator's version text read as the goldens' "9.9".
set -eu
tool=$1 format=$2 project=$3 out=$4 golden=$5
rm -rf "$out"
"$tool" "$project" "$format" "$out"
cd "$out"
find . -type f | sed 's|^\./||' | LC_ALL=C sort | diff "$golden/MANIFEST.txt" -
for file in "$golden"/*; do
  name=$(basename "$file")
  [ "$name" = MANIFEST.txt ] && continue
  sed 's/content="Quillpath [^"]*"/content="Quillpath 9.9"/' "$name" | cmp - "$file"
done
echo "compare-golden: $format output matches $golden"
