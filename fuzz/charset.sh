#!/usr/bin/env bash
# Fuzzes the page reader and the writers: arbitrary bytes are read as a
# page, then written back in the set they were read in, unchanged, whole
# and edited (fuzz/charset/FuzzCharset.cpp).
#   scripts/fuzz charset [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-charset; starts
# from the page fixtures and fuzz/charset/seeds as its corpus (kept in
# build-fuzz-charset/corpus, crashes land in build-fuzz-charset/crashes).
# Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-charset

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target qp_core >/dev/null
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets pugixml) fuzz/charset/FuzzCharset.cpp \
  "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n) -o "$build/fuzz-charset"

mkdir -p "$build/corpus" "$build/crashes"
cp fuzz/charset/seeds/* "$build/corpus/"
find tests/fixtures -name '*.htm*' -size -64k -exec cp {} "$build/corpus/" \;

# shellcheck source=fuzz/common.bash
source fuzz/common.bash

"$build/fuzz-charset" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
