#!/usr/bin/env bash
# Fuzzes the exported table-of-contents reader of Replace TOC: arbitrary
# bytes are upgraded and put in place of an open project's table of contents
# (fuzz/toc/FuzzToc.cpp).
#   scripts/fuzz toc [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from an export of
# the fixture project's table of contents and fuzz/toc/seeds, tables named as
# the fixture's that the upgrade step keeps (kept in build-fuzz/toc/corpus,
# crashes land in build-fuzz/toc/crashes). Exits 0 when the run found
# nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=toc
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_project
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets pugixml) fuzz/toc/FuzzToc.cpp \
  src/projectwindow/TocBackup.cpp "$libdir/libqp_project.a" "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network pugixml icu-uc icu-i18n)

project=tests/fixtures/projectwindow/Manual/Manual.qpj
# The fixture's own table of contents, and an older file without a name.
sed -n '/<helpbook/,/<\/helpbook>/p' "$project" > "$out/corpus/manual-toc.xml"
printf '<helpbook><chapter name="C"><page name="P" source="p.html"/></chapter></helpbook>' \
  > "$out/corpus/older-toc.xml"
cp fuzz/toc/seeds/* "$out/corpus/"

export QP_FUZZ_PROJECT="$top/$project"
fuzz_run -max_len=65536 -timeout=10 -dict=fuzz/toc/toc.dict
