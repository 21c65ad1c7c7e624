#!/usr/bin/env bash
# Benchmark of the project document: opens, resets and saves a generated
# project and compares each step with pugixml's load_file + save_file of the
# same file, measured in the same run. Goal: every step at most 2.0x.
#   scripts/bench project [PAGES (20000)] [ROUNDS (7)]
# Builds in build-bench-project (Release); the generated project is kept
# there for later runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
pages=${1:-20000}
rounds=${2:-7}
build=build-bench-project

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target qp_project >/dev/null
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -DQT_NO_KEYWORDS -Isrc $(pkg-config --cflags Qt6Widgets pugixml) \
  bench/project/BenchProject.cpp "$build/libqp_project.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n) -o "$build/bench-project"

data="$build/bench-data/pages-$pages"
if [ ! -f "$data/Bench.qpj" ]; then
  rm -rf "$data"
  echo "Generating a project of $pages pages in $data"
  tests/tools/make-project "$data" --pages "$pages" --chapters 20 --depth 3 --name Bench
fi
echo "Project file: $(du -h "$data/Bench.qpj" | cut -f1)"
"$build/bench-project" "$data/Bench.qpj" "$rounds"
