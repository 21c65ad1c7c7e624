#!/usr/bin/env bash
# Fuzzes the page reader and the writers: arbitrary bytes are read as a
# page, then written back in the set they were read in, unchanged, whole
# and edited (fuzz/charset/FuzzCharset.cpp).
#   scripts/fuzz charset [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from the page
# fixtures and fuzz/charset/seeds as its corpus (kept in
# build-fuzz/charset/corpus, crashes land in build-fuzz/charset/crashes).
# Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=charset
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_core
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets pugixml) fuzz/charset/FuzzCharset.cpp \
  "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n)

cp fuzz/charset/seeds/* "$out/corpus/"
find tests/fixtures -name '*.htm*' -size -64k -exec cp {} "$out/corpus/" \;

fuzz_run -max_len=65536 -timeout=10
