# Shared by the fuzz scripts, sourced after they set $top and $name.
#
# Every target links against one clang build of the libraries (libFuzzer's
# edge counters, ASan and UBSan) in build-fuzz, so a second target costs only
# the libraries the first did not need. A target's program, corpus and
# crashes live in build-fuzz/NAME. QP_JOBS sets the build's parallel jobs
# (3 by default); QP_FUZZ_ARGS adds libFuzzer options to the run, e.g.
# QP_FUZZ_ARGS="-runs=0 -print_coverage=1" replays the corpus and prints
# the covered functions.
cd "$top"
libdir=build-fuzz
out=$libdir/$name
jobs=${QP_JOBS:-3}
mkdir -p "$out/corpus" "$out/crashes"

# Prints the tail of a failed step's log and stops the script.
fuzz_failed() {
  echo "fuzz $name: $1 failed:" >&2
  tail -n 60 "$2" >&2
  exit 1
}

# Builds the named library targets in the shared tree. One script at a time
# builds there; others wait on the lock.
fuzz_libraries() {
  local log=$out/build.log
  (
    flock 9
    CC=clang CXX=clang++ cmake -S . -B "$libdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQP_TESTS=OFF -DQP_SANITIZE=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" &&
      cmake --build "$libdir" -j "$jobs" --target "$@"
  ) 9>"$libdir/.lock" >"$log" 2>&1 || fuzz_failed "building the libraries" "$log"
}

# Compiles and links the target's program, build-fuzz/NAME/fuzz-NAME, from
# the arguments (sources, libraries and flags).
fuzz_program() {
  local log=$out/link.log
  clang++ -std=c++20 -g -O1 -fPIC -DQT_NO_KEYWORDS -Isrc -Ifuzz \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    "$@" -o "$out/fuzz-$name" >"$log" 2>&1 || fuzz_failed "building fuzz-$name" "$log"
}

# Runs the target over its corpus for $seconds with the arguments added, under
# the sanitizer options with the shared suppressions, offscreen Qt and a
# temporary home removed at the end. Returns the fuzzer's status.
fuzz_run() {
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
