#!/usr/bin/env bash
# Fuzzes the link scanner and the replacement expander over arbitrary page
# bytes, each rewrite written back into the page's bytes
# (fuzz/tools/FuzzTools.cpp).
#   scripts/fuzz tools [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-tools; starts
# from fuzz/tools/seeds as its corpus (kept in build-fuzz-tools/corpus,
# crashes land in build-fuzz-tools/crashes). Exits 0 when the run found
# nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-tools

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target qp_core >/dev/null
# The tools' text engines need only the core library.
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets pugixml) fuzz/tools/FuzzTools.cpp \
  src/tools/LinkUpdater.cpp src/tools/CheckedPages.cpp src/tools/FindReplace.cpp src/tools/ToolFiles.cpp \
  "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n) -o "$build/fuzz-tools"

mkdir -p "$build/corpus" "$build/crashes"
cp fuzz/tools/seeds/* "$build/corpus/"

# shellcheck source=fuzz/common.bash
source fuzz/common.bash

"$build/fuzz-tools" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
