#!/usr/bin/env bash
# Fuzzes the syntax-definition reader: arbitrary bytes are read as a
# definition, then lines are coloured with it (fuzz/syntax/FuzzSyntax.cpp).
#   scripts/fuzz syntax [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from the
# definition fixtures and fuzz/syntax/seeds as its corpus (kept in
# build-fuzz/syntax/corpus, crashes land in build-fuzz/syntax/crashes).
# Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=syntax
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_editor_model
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets pugixml) fuzz/syntax/FuzzSyntax.cpp \
  "$libdir/libqp_editor_model.a" "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n libpcre2-16)

cp tests/fixtures/editor/model/*.xml tests/fixtures/core/*syntax*.xml "$out/corpus/"
# Hand-made inputs for faults found before.
cp fuzz/syntax/seeds/* "$out/corpus/"

fuzz_run -max_len=65536 -timeout=10
