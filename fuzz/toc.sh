#!/usr/bin/env bash
# Fuzzes the exported table-of-contents reader of Replace TOC: arbitrary
# bytes are upgraded and put in place of an open project's table of contents
# (fuzz/toc/FuzzToc.cpp).
#   scripts/fuzz toc [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-toc; starts from
# an export of the fixture project's table of contents (kept in
# build-fuzz-toc/corpus, crashes land in build-fuzz-toc/crashes). Exits 0
# when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-toc

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j3 --target qp_project >/dev/null
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc -Ifuzz \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets pugixml) fuzz/toc/FuzzToc.cpp src/projectwindow/TocBackup.cpp \
  "$build/libqp_project.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n) -o "$build/fuzz-toc"

project=tests/fixtures/projectwindow/Manual/Manual.qpj
mkdir -p "$build/corpus" "$build/crashes"
# The fixture's own table of contents, and an older file without a name.
sed -n '/<helpbook/,/<\/helpbook>/p' "$project" > "$build/corpus/manual-toc.xml"
printf '<helpbook><chapter name="C"><page name="P" source="p.html"/></chapter></helpbook>' \
  > "$build/corpus/older-toc.xml"

# shellcheck source=fuzz/common.bash
source fuzz/common.bash
export QP_FUZZ_PROJECT="$top/$project"

"$build/fuzz-toc" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
