#!/usr/bin/env bash
# Fuzzes the project document: arbitrary bytes are opened as a project file,
# reset and saved (fuzz/project/FuzzProject.cpp).
#   scripts/fuzz project [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from the project
# fixtures as its corpus (kept in build-fuzz/project/corpus, crashes land in
# build-fuzz/project/crashes). Leak detection is on, with the shared
# suppressions for leaks inside Qt and the system libraries
# (scripts/sanitize/lsan.supp). Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=project
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_project
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets pugixml) fuzz/project/FuzzProject.cpp \
  "$libdir/libqp_project.a" "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n)

find tests/fixtures/project -name '*.qpj' -exec cp {} "$out/corpus/" \;

fuzz_run -max_len=65536 -timeout=10
