#!/usr/bin/env bash
# Fuzzes colouring after edits: random edits on a code field against a
# fresh field with the same text (fuzz/highlight/FuzzHighlight.cpp).
#   scripts/fuzz highlight [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-highlight;
# starts from fuzz/highlight/seeds (corpus kept in build-fuzz-highlight/corpus,
# crashes land in build-fuzz-highlight/crashes). Exits 0 when the run found
# nothing. Pass -print_coverage=1 in FUZZ_FLAGS to list the code reached.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-highlight

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j3 --target qp_editor_control >/dev/null
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets Qt6PrintSupport pugixml) fuzz/highlight/FuzzHighlight.cpp \
  "$build/libqp_editor_control.a" "$build/libqp_app.a" "$build/libqp_project.a" \
  "$build/libqp_editor_model.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6PrintSupport Qt6Svg Qt6Network pugixml icu-uc icu-i18n libpcre2-16) \
  -o "$build/fuzz-highlight"

mkdir -p "$build/corpus" "$build/crashes"
cp fuzz/highlight/seeds/* "$build/corpus/"

# shellcheck source=fuzz/common.bash
source fuzz/common.bash

# shellcheck disable=SC2086
"$build/fuzz-highlight" -max_total_time="$seconds" -max_len=4096 -timeout=20 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 ${FUZZ_FLAGS:-} "$build/corpus"
