#!/usr/bin/env bash
# Fuzzes how walks and readers reach a source folder's files: arbitrary
# bytes are a link's target and paths asked for in a folder of pages,
# sub-folders, a FIFO and links in, out, dangling and looping
# (fuzz/sourcefolder/FuzzSourceFolder.cpp).
#   scripts/fuzz sourcefolder [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from
# fuzz/sourcefolder/seeds as its corpus (kept in
# build-fuzz/sourcefolder/corpus, crashes land in
# build-fuzz/sourcefolder/crashes). Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=sourcefolder
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_core
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets pugixml) fuzz/sourcefolder/FuzzSourceFolder.cpp \
  "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n)

cp fuzz/sourcefolder/seeds/* "$out/corpus/"

fuzz_run -max_len=4096 -timeout=10
