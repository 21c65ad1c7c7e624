#!/usr/bin/env bash
# Fuzzes the code plugins: arbitrary bytes are a plugin file that is listed,
# read and run, its dialog filled and inserted without being shown
# (fuzz/plugin/FuzzPlugin.cpp).
#   scripts/fuzz plugin [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-plugin; starts
# from the shipped plugins and fuzz/plugin/seeds as its corpus (kept in
# build-fuzz-plugin/corpus, crashes land in build-fuzz-plugin/crashes).
# Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-plugin

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target qp_codewindow >/dev/null
libs=()
for module in codewindow editor_control editor_model app project core; do
  libs+=("$build/libqp_$module.a")
done
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc -Ifuzz \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets Qt6Qml pugixml) fuzz/plugin/FuzzPlugin.cpp \
  -Wl,--start-group "${libs[@]}" -Wl,--end-group -Wl,--undefined=qp_editor_model_connect \
  $(pkg-config --libs Qt6Widgets Qt6Network Qt6Svg Qt6PrintSupport Qt6Qml Qt6Multimedia \
    Qt6MultimediaWidgets Qt6WebEngineWidgets pugixml icu-uc icu-i18n libpcre2-16) \
  -o "$build/fuzz-plugin"

mkdir -p "$build/corpus" "$build/crashes"
n=0
for plugin in resources/Code\ Plugins/*/*.qpc fuzz/plugin/seeds/*.qpc; do
  n=$((n + 1))
  cp "$plugin" "$build/corpus/seed-$n.qpc"
done

# shellcheck source=fuzz/common.bash
source fuzz/common.bash

"$build/fuzz-plugin" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
