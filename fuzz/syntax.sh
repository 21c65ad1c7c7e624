#!/usr/bin/env bash
# Fuzzes the syntax-definition reader: arbitrary bytes are read as a
# definition, then lines are coloured with it (fuzz/syntax/FuzzSyntax.cpp).
#   scripts/fuzz syntax [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-syntax; starts
# from the definition fixtures and fuzz/syntax/seeds as its corpus (kept in
# build-fuzz-syntax/corpus, crashes land in build-fuzz-syntax/crashes). Exits
# 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-syntax

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j3 --target qp_editor_model >/dev/null
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets pugixml) fuzz/syntax/FuzzSyntax.cpp \
  "$build/libqp_editor_model.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n libpcre2-16) -o "$build/fuzz-syntax"

mkdir -p "$build/corpus" "$build/crashes"
cp tests/fixtures/editor/model/*.xml tests/fixtures/core/*syntax*.xml "$build/corpus/"
# Hand-made inputs for faults found before.
cp fuzz/syntax/seeds/*.xml "$build/corpus/"

# shellcheck source=fuzz/common.bash
source fuzz/common.bash

"$build/fuzz-syntax" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
