#!/usr/bin/env bash
# Kill trial of the link updater's update pass: the 5,000-page folder of the
# links benchmark, a page renamed, the passes killed (SIGKILL) at a random
# moment of the update pass, again and again. After each kill every page
# must hold its old or its new content, and no visible temporary file may
# be left; the next pass over the folder then completes the update and
# leaves no temporary file, visible or hidden.
# Usage: scripts/bench links-kill [TRIALS] [ULIMIT-OPTIONS] (default 20, no
# limit), e.g. `scripts/bench links-kill 10 "-Sn 1024"` runs the passes under
# a desktop session's soft limit of open files.
# Prints the counts of each trial and a summary line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
trials=${1:-20}
limit=${2:-}
build=build-bench-links

# Runs a pass under the limit asked for, in place of the calling (sub)shell:
# call it in a subshell or with &, so that $! is the pass itself.
pass() {
  # shellcheck disable=SC2086
  [ -z "$limit" ] || ulimit $limit
  exec "$@"
}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target bench-links >/dev/null

work=$(mktemp -d /tmp/qp-kill-links-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 bench/links/make-pages.py "$work/gen"
# The expected new tree: every reference a whole path (see links.sh).
cp -a "$work/gen" "$work/new"
grep -rlZ --include='*.htm*' 'intro\.htm' "$work/new" | xargs -0 sed -i 's/intro\.htm/start.htm/g'

# One untimed run gives the length of the update pass.
cp -a "$work/gen" "$work/t"
mv "$work/t/intro.htm" "$work/t/start.htm"
(QT_QPA_PLATFORM=offscreen pass "$build/tests/tools/bench-links" "$work/t" "$work/toc.xml" intro.htm start.htm) > "$work/full.txt"
total=$(sed -n 's/^ours: \([0-9]*\) ms/\1/p' "$work/full.txt")
check=$(sed -n 's/.*check pass \([0-9]*\) ms/\1/p' "$work/full.txt")
span=$(( total - check ))
[ "$span" -gt 0 ] || span=1
echo "update pass: about $span ms"

count() {
  python3 - "$work/gen" "$work/new" "$work/t" <<'PY'
import os, sys
gen, new, got = sys.argv[1:4]
old_n = new_n = bad = visible = hidden = behind = 0
expected = set()
for base, dirs, files in os.walk(gen):
    for f in files:
        rel = os.path.relpath(os.path.join(base, f), gen)
        if rel == "intro.htm":
            rel = "start.htm"
        expected.add(rel)
for base, dirs, files in os.walk(got):
    for f in files:
        rel = os.path.relpath(os.path.join(base, f), got)
        if rel in expected:
            continue
        if f.startswith("."):
            hidden += 1
        else:
            visible += 1
for rel in sorted(expected):
    src = "intro.htm" if rel == "start.htm" else rel
    try:
        data = open(os.path.join(got, rel), "rb").read()
    except OSError:
        bad += 1
        continue
    if data != open(os.path.join(new, src), "rb").read():
        behind += 1
    if data == open(os.path.join(gen, src), "rb").read():
        old_n += 1
    elif data == open(os.path.join(new, src), "rb").read():
        new_n += 1
    else:
        bad += 1
print(old_n, new_n, bad, visible, hidden, behind)
PY
}

bad_total=0; visible_total=0; hidden_total=0; killed_total=0; after_total=0; stale_total=0
for i in $(seq 1 "$trials"); do
  rm -rf "$work/t" "$work/mark"
  cp -a "$work/gen" "$work/t"
  mv "$work/t/intro.htm" "$work/t/start.htm"
  sync
  QP_BENCH_UPDATE_MARK="$work/mark" QT_QPA_PLATFORM=offscreen \
    pass "$build/tests/tools/bench-links" "$work/t" "$work/toc.xml" intro.htm start.htm >/dev/null 2>&1 &
  pid=$!
  while [ ! -e "$work/mark" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
  delay=$(( RANDOM % (span + span / 5 + 1) ))
  sleep "$(awk -v d="$delay" 'BEGIN { printf "%.3f", d / 1000 }')"
  killed=no
  if kill -KILL "$pid" 2>/dev/null; then killed=yes; killed_total=$((killed_total + 1)); fi
  wait "$pid" 2>/dev/null || true
  counts=$(count)
  read -r old_n new_n bad visible hidden _ <<< "$counts"
  # The next pass finishes the update and clears what the killed one left.
  (QT_QPA_PLATFORM=offscreen pass "$build/tests/tools/bench-links" "$work/t" "$work/toc.xml" intro.htm start.htm) >/dev/null 2>&1 || true
  read -r _ new_after bad_after visible_after hidden_after behind_after <<< "$(count)"
  echo "trial $i: kill at ${delay} ms (killed: $killed): pages old $old_n, new $new_n, neither $bad; visible temporary files $visible, hidden $hidden; after the next pass: new $new_after, neither $bad_after, visible $visible_after, hidden $hidden_after"
  bad_total=$((bad_total + bad + bad_after)); visible_total=$((visible_total + visible + visible_after))
  hidden_total=$((hidden_total + hidden)); after_total=$((after_total + hidden_after))
  [ "$behind_after" -eq 0 ] || stale_total=$((stale_total + 1))
done
echo "kill trial${limit:+ (ulimit $limit)}: $trials runs, $killed_total killed mid-run; pages neither old nor new: $bad_total; visible temporary files: $visible_total; hidden files left by the kills: $hidden_total; hidden leftovers after the next pass: $after_total; next passes that did not finish the update: $stale_total"
[ "$bad_total" -eq 0 ] && [ "$visible_total" -eq 0 ] && [ "$after_total" -eq 0 ] && [ "$stale_total" -eq 0 ]
