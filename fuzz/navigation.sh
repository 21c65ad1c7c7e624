#!/usr/bin/env bash
# Fuzzes the navigation rule of the program's page views: arbitrary bytes
# are a sequence of clicks, loads, clock steps and navigations, each answer
# checked against the rule's promises (fuzz/navigation/FuzzNavigation.cpp).
#   scripts/fuzz navigation [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from
# fuzz/navigation/seeds as its corpus (kept in build-fuzz/navigation/corpus,
# crashes land in build-fuzz/navigation/crashes). Exits 0 when the run found
# nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=navigation
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_web
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets Qt6WebEngineCore pugixml) fuzz/navigation/FuzzNavigation.cpp \
  "$libdir/libqp_web.a" "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network Qt6WebEngineCore pugixml icu-uc icu-i18n)

cp fuzz/navigation/seeds/* "$out/corpus/"

fuzz_run -max_len=4096 -timeout=10
