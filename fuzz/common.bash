# Shared by the fuzz scripts, sourced after they set $top and $name, and by
# scripts/fuzz with $name empty.
#
# Every target links against one clang build of the libraries (libFuzzer's
# edge counters, ASan and UBSan) in build-fuzz, so a second target costs only
# the libraries the first did not need. Libraries and programs are compiled
# without optimisation or debug information, the quickest to build (the
# sanitizers' reports still name each function), and each library compiles
# the Qt headers once. A target's program, corpus
# and crashes live in build-fuzz/NAME.
# QP_JOBS sets the build's parallel jobs (3 by default); QP_FUZZ_ARGS adds
# libFuzzer options to the run, e.g. QP_FUZZ_ARGS="-runs=0 -print_coverage=1"
# replays the corpus and prints the covered functions.
#
# scripts/fuzz all sets QP_FUZZ_LIST to a file, where a script's
# fuzz_libraries adds the library targets it needs and ends the script (as
# its other steps do, in a script that needs no library); scripts/fuzz
# builds them all at once, then sets QP_FUZZ_LIBRARIES_BUILT so that each
# script goes straight to its program.
cd "$top"
libdir=build-fuzz
jobs=${QP_JOBS:-3}
if [ -n "${name:-}" ]; then
  out=$libdir/$name
  mkdir -p "$out/corpus" "$out/crashes"
fi

# Prints the tail of a failed step's log and stops the script.
fuzz_failed() {
  echo "fuzz ${name:-libraries}: $1 failed:" >&2
  tail -n 60 "$2" >&2
  exit 1
}

# Configures the shared tree and builds the named library targets in it,
# logging to the first argument. One build at a time runs there; others wait
# on the lock.
fuzz_build() {
  local log=$1
  shift
  mkdir -p "$libdir"
  (
    flock 9
    CC=clang CXX=clang++ cmake -S . -B "$libdir" -G Ninja -DCMAKE_BUILD_TYPE=None \
      -DQP_TESTS=OFF -DQP_SANITIZE=ON -DQP_PRECOMPILED_QT=ON -DCMAKE_CXX_FLAGS="-O0 -fsanitize=fuzzer-no-link" &&
      cmake --build "$libdir" -j "$jobs" --target "$@"
  ) 9>"$libdir/.lock" >"$log" 2>&1 || fuzz_failed "building the libraries" "$log"
}

# Builds the named library targets in the shared tree.
fuzz_libraries() {
  if [ -n "${QP_FUZZ_LIST:-}" ]; then
    printf '%s\n' "$@" >>"$QP_FUZZ_LIST"
    exit 0
  fi
  [ -n "${QP_FUZZ_LIBRARIES_BUILT:-}" ] && return 0
  fuzz_build "$out/build.log" "$@"
}

# Compiles and links the target's program, build-fuzz/NAME/fuzz-NAME, from
# the arguments (sources, libraries and flags).
fuzz_program() {
  [ -z "${QP_FUZZ_LIST:-}" ] || exit 0
  local log=$out/link.log
  clang++ -std=c++20 -O0 -fPIC -DQT_NO_KEYWORDS -Isrc -Ifuzz \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    "$@" -o "$out/fuzz-$name" >"$log" 2>&1 || fuzz_failed "building fuzz-$name" "$log"
}

# Runs the target over its corpus for $seconds with the arguments added, under
# the sanitizer options with the shared suppressions, offscreen Qt and a
# temporary home removed at the end. Returns the fuzzer's status.
fuzz_run() {
  [ -z "${QP_FUZZ_LIST:-}" ] || exit 0
  local home status=0
  home=$(mktemp -d)
  # shellcheck disable=SC2086
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_odr_violation=0" \
  LSAN_OPTIONS="suppressions=$top/scripts/sanitize/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="suppressions=$top/scripts/sanitize/ubsan.supp:print_stacktrace=1:halt_on_error=1" \
  QT_QPA_PLATFORM=offscreen HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" \
    "$out/fuzz-$name" -max_total_time="$seconds" -artifact_prefix="$out/crashes/" \
    -print_final_stats=1 "$@" ${QP_FUZZ_ARGS:-} "$out/corpus" </dev/null || status=$?
  rm -rf "$home"
  return "$status"
}
