#!/usr/bin/env bash
# Fuzzes the help viewer: arbitrary bytes as a published help folder's
# tstoc.xml, tsindex.xml, one page and a search term (fuzz/viewer/FuzzViewer.cpp),
# then the viewer's set-up, contents, Expand and Collapse, index and search.
#   scripts/fuzz viewer [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from a small
# published folder's files (kept in build-fuzz/viewer/corpus, crashes land in
# build-fuzz/viewer/crashes). Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=viewer
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_viewer
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets Qt6WebEngineWidgets pugixml) fuzz/viewer/FuzzViewer.cpp \
  "$libdir/libqp_viewer.a" "$libdir/libqp_publish_common.a" "$libdir/libqp_app.a" \
  "$libdir/libqp_project.a" "$libdir/libqp_web.a" "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network Qt6Svg Qt6PrintSupport Qt6WebEngineWidgets Qt6WebEngineCore \
    pugixml icu-uc icu-i18n xcb)

cut=$'\n--8<--\n'
printf '%s' "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<helpbook name=\"Help\"><page name=\"Welcome\" source=\"a.html\" key=\"start\"/><chapter name=\"Guide/Tools\">\
<page name=\"Fuzz\" source=\"fuzz%20page.html\" desc=\"the page\"/><chapter name=\"Deep\">\
<page name=\"B\" source=\"Sub%20Dir/b.htm\"/><page name=\"Web\" source=\"http://example.com/\"/></chapter></chapter>\
<page name=\"Script\" source=\"x.html#TSScript:go\"/></helpbook>${cut}<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<helpindex><topic name=\"alpha\" source=\"a.html\"/><topic name=\"beta &amp; more\" source=\"Sub%20Dir/b.htm\"/></helpindex>\
${cut}<html><head><title>T</title></head><BODY><p class=\"x\">Caf&eacute; <!-- * --> a<b>c</b>d\r<x*\ry>z &amp;lt;</p>\
</BODY></html>${cut}caf" > "$out/corpus/published.txt"
printf '%s' "<helpbook><chapter name=\"A\"><chapter name=\"A\"><page name=\"P\" source=\"fuzz%20page.html\"/>\
</chapter></chapter></helpbook>${cut}<helpindex/>${cut}<body>p${cut}P" > "$out/corpus/nested.txt"

export QUILLPATH_RESOURCES="$top/resources"
fuzz_run -max_len=65536 -timeout=20 -rss_limit_mb=4096 -dict=fuzz/viewer/viewer.dict
