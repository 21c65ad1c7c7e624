#!/usr/bin/env bash
# Fuzzes the code plugins: arbitrary bytes are a plugin file that is listed,
# read and run, its dialog filled and inserted without being shown
# (fuzz/plugin/FuzzPlugin.cpp).
#   scripts/fuzz plugin [SECONDS (60)]
# Builds in the shared fuzz tree (fuzz/common.bash); starts from the shipped
# plugins and fuzz/plugin/seeds as its corpus (kept in
# build-fuzz/plugin/corpus, crashes land in build-fuzz/plugin/crashes).
# Exits 0 when the run found nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=plugin
seconds=${1:-60}
# shellcheck source=fuzz/common.bash
source "$top/fuzz/common.bash"

fuzz_libraries qp_codewindow
libs=()
for module in codewindow editor_control editor_model app project core; do
  libs+=("$libdir/libqp_$module.a")
done
# shellcheck disable=SC2046
fuzz_program $(pkg-config --cflags Qt6Widgets Qt6Qml pugixml) fuzz/plugin/FuzzPlugin.cpp \
  -Wl,--start-group "${libs[@]}" -Wl,--end-group -Wl,--undefined=qp_editor_model_connect \
  $(pkg-config --libs Qt6Widgets Qt6Network Qt6Svg Qt6PrintSupport Qt6Qml Qt6Multimedia \
    Qt6MultimediaWidgets Qt6WebEngineWidgets pugixml icu-uc icu-i18n libpcre2-16 xcb)

n=0
for plugin in resources/Code\ Plugins/*/*.qpc fuzz/plugin/seeds/*.qpc; do
  n=$((n + 1))
  cp "$plugin" "$out/corpus/seed-$n.qpc"
done

fuzz_run -max_len=16384 -timeout=10
