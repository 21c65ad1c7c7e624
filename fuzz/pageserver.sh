#!/usr/bin/env bash
# Fuzzes the page server's rule without the engine: an address path, a file
# name ending and the file's bytes (fuzz/pageserver/FuzzPageServer.cpp), in
# a help folder with links out and back, a FIFO and a name that is not text;
# then the path rule, the set a reply names and the worker prefix; the path
# also as an address the engine asks for and as console text a page writes.
#   scripts/fuzz pageserver [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from
# fuzz/pageserver/seeds and the page fixtures (kept in
# build-fuzz/pageserver/corpus, crashes land in build-fuzz/pageserver/crashes).
# Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=pageserver
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_web
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Core Qt6WebEngineCore pugixml) fuzz/pageserver/FuzzPageServer.cpp \
  "$libdir/libqp_web.a" "$libdir/libqp_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Network Qt6WebEngineCore pugixml icu-uc icu-i18n)

cp fuzz/pageserver/seeds/* "$out/corpus/"
cut=$'\n--8<--\n'
for page in fuzz/charset/seeds/*; do
  { printf '%s' "sub/f.htm${cut}htm${cut}"; cat "$page"; } > "$out/corpus/page-$(basename "$page")"
done

fuzz_run -max_len=65536 -timeout=20 -dict=fuzz/pageserver/pageserver.dict
