#!/usr/bin/env bash
# Fuzzes the link scanner and the replacement expander over arbitrary page
# bytes, each rewrite written back into the page's bytes, and the link
# updater's passes over a folder holding the page (fuzz/tools/FuzzTools.cpp).
#   scripts/fuzz tools [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from
# fuzz/tools/seeds as its corpus (kept in build-fuzz/tools/corpus, crashes
# land in build-fuzz/tools/crashes). Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=tools
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_core
# The tools' text engines need only the core library.
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets pugixml) fuzz/tools/FuzzTools.cpp \
  src/tools/LinkUpdater.cpp src/tools/CheckedPages.cpp src/tools/FindReplace.cpp src/tools/ToolFiles.cpp \
  "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n)

cp fuzz/tools/seeds/* "$out/corpus/"
# The passes write pages durably: a folder in memory keeps that quick.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

fuzz_run -max_len=65536 -timeout=10
