#!/usr/bin/env bash
# Fuzzes the help viewer: arbitrary bytes as a published help folder's
# tstoc.xml, tsindex.xml, one page and a search term (fuzz/viewer/FuzzViewer.cpp),
# then the viewer's set-up, contents, Expand and Collapse, index and search.
#   scripts/fuzz viewer [SECONDS (60)]
# Builds with clang, libFuzzer, ASan and UBSan in build-fuzz-viewer; starts
# from a small published folder's files (kept in build-fuzz-viewer/corpus,
# crashes land in build-fuzz-viewer/crashes). Exits 0 when the run found
# nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=build-fuzz-viewer

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target qp_viewer >/dev/null
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc -Ifuzz \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Widgets Qt6WebEngineWidgets pugixml) fuzz/viewer/FuzzViewer.cpp \
  "$build/libqp_viewer.a" "$build/libqp_publish_common.a" "$build/libqp_app.a" \
  "$build/libqp_project.a" "$build/libqp_web.a" "$build/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network Qt6Svg Qt6PrintSupport Qt6WebEngineWidgets Qt6WebEngineCore \
    pugixml icu-uc icu-i18n) -o "$build/fuzz-viewer"

mkdir -p "$build/corpus" "$build/crashes"
cut=$'\n--8<--\n'
printf '%s' "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<helpbook name=\"Help\"><page name=\"Welcome\" source=\"a.html\" key=\"start\"/><chapter name=\"Guide/Tools\">\
<page name=\"Fuzz\" source=\"fuzz%20page.html\" desc=\"the page\"/><chapter name=\"Deep\">\
<page name=\"B\" source=\"Sub%20Dir/b.htm\"/><page name=\"Web\" source=\"http://example.com/\"/></chapter></chapter>\
<page name=\"Script\" source=\"x.html#TSScript:go\"/></helpbook>${cut}<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<helpindex><topic name=\"alpha\" source=\"a.html\"/><topic name=\"beta &amp; more\" source=\"Sub%20Dir/b.htm\"/></helpindex>\
${cut}<html><head><title>T</title></head><BODY><p class=\"x\">Caf&eacute; <!-- * --> a<b>c</b>d\r<x*\ry>z &amp;lt;</p>\
</BODY></html>${cut}caf" > "$build/corpus/published.txt"
printf '%s' "<helpbook><chapter name=\"A\"><chapter name=\"A\"><page name=\"P\" source=\"fuzz%20page.html\"/>\
</chapter></chapter></helpbook>${cut}<helpindex/>${cut}<body>p${cut}P" > "$build/corpus/nested.txt"

# shellcheck source=fuzz/common.bash
source fuzz/common.bash
export QUILLPATH_RESOURCES="$top/resources"

"$build/fuzz-viewer" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
  -dict=fuzz/viewer/viewer.dict -artifact_prefix="$build/crashes/" -print_final_stats=1 "$build/corpus"
