#!/usr/bin/env bash
# Fuzzes the page server's rule without the engine: an address path, a file
# name ending and the file's bytes (fuzz/pageserver/FuzzPageServer.cpp), in
# a help folder with links out and back, a FIFO and a name that is not text;
# then the path rule, the set a reply names and the worker prefix.
#   scripts/fuzz pageserver [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-pageserver;
# starts from fuzz/pageserver/seeds and the page fixtures (kept in
# build-fuzz-pageserver/corpus, crashes land in build-fuzz-pageserver/crashes).
# Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-pageserver

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target qp_web >/dev/null
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Core Qt6WebEngineCore pugixml) fuzz/pageserver/FuzzPageServer.cpp \
  "$build/libqp_web.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network Qt6WebEngineCore pugixml icu-uc icu-i18n) -o "$build/fuzz-pageserver"

mkdir -p "$build/corpus" "$build/crashes"
cp fuzz/pageserver/seeds/* "$build/corpus/"
cut=$'\n--8<--\n'
for page in fuzz/charset/seeds/*; do
  { printf '%s' "sub/f.htm${cut}htm${cut}"; cat "$page"; } > "$build/corpus/page-$(basename "$page")"
done

# shellcheck source=fuzz/common.bash
source fuzz/common.bash

"$build/fuzz-pageserver" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
  -dict=fuzz/pageserver/pageserver.dict -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
