#!/usr/bin/env bash
# Splices 16,000 changes into a 368 KB ISO-2022-JP page and the same changes
# into the same text in Shift_JIS (bench/splice/BenchSplice.cpp).
# Prints "iso2022-splice-16k: N ms", "shift_jis-splice-16k: N ms" and
# "ratio: R.Rx" (ISO-2022-JP / Shift_JIS; goal at most 2.0).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=build-bench-splice

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target qp_core >/dev/null
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -DQT_NO_KEYWORDS -Isrc $(pkg-config --cflags Qt6Widgets pugixml) \
  bench/splice/BenchSplice.cpp "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n) -o "$build/bench-splice"

uptime
"$build/bench-splice"
