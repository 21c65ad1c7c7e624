#!/usr/bin/env bash
# Fuzzes colouring after edits: random edits on a code field against a
# fresh field with the same text (fuzz/highlight/FuzzHighlight.cpp).
#   scripts/fuzz highlight [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from
# fuzz/highlight/seeds as its corpus (kept in build-fuzz/highlight/corpus,
# crashes land in build-fuzz/highlight/crashes). Exits 0 when the run found
# nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=highlight
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_editor_control
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets Qt6PrintSupport pugixml) fuzz/highlight/FuzzHighlight.cpp \
  "$libdir/libqp_editor_control.a" "$libdir/libqp_app.a" "$libdir/libqp_project.a" \
  "$libdir/libqp_editor_model.a" "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6PrintSupport Qt6Svg Qt6Network pugixml icu-uc icu-i18n libpcre2-16 xcb)

cp fuzz/highlight/seeds/* "$out/corpus/"

fuzz_run -max_len=1024 -timeout=20
