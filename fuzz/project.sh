#!/usr/bin/env bash
# Fuzzes the project document: arbitrary bytes are opened as a project file,
# reset and saved (fuzz/project/FuzzProject.cpp).
#   scripts/fuzz project [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-project; starts
# from the project fixtures as its corpus (kept in build-fuzz-project/corpus,
# crashes land in build-fuzz-project/crashes). Leak detection is on, with the
# shared suppressions for leaks inside Qt and the system libraries
# (scripts/sanitize/lsan.supp). Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-project

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j3 --target qp_project >/dev/null
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc -Ifuzz \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets pugixml) fuzz/project/FuzzProject.cpp \
  "$build/libqp_project.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n) -o "$build/fuzz-project"

mkdir -p "$build/corpus" "$build/crashes"
find tests/fixtures/project -name '*.qpj' -exec cp {} "$build/corpus/" \;

# shellcheck source=fuzz/common.bash
source fuzz/common.bash

"$build/fuzz-project" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
