#!/bin/sh
# print-loop-exit.sh QP-PUBLISH FIXTURE-FOLDER WORK KIND
# Publishes the fixture to PDF with its first page replaced by one whose
# script never stops once printing is asked for (KIND "beforeprint": a loop
# in its beforeprint handler; "afterload": a loop started just after its
# load). The driver must name the page that took too long to print, write
# its own last lines (the run's time) and exit with its error status, not
# die by a signal.
set -u
tool=$1 fixture=$2 work=$3 kind=$4
rm -rf "$work"
mkdir -p "$work"
cp -R "$fixture/." "$work/project"
case $kind in
  beforeprint) script='addEventListener("beforeprint", function () { for (;;) {} });' ;;
  afterload) script='addEventListener("load", function () { setTimeout(function () { for (;;) {} }, 0); });' ;;
  *) echo "print-loop-exit: unknown kind $kind"; exit 2 ;;
esac
printf '<html><body><p>loop</p><script>%s</script></body></html>\n' "$script" > "$work/project/Source/welcome.html"
QP_PUBLISH_RUN_TIME=1 QP_PUBLISH_STEP_LIMIT_MS=10000 "$tool" "$work/project/Fixture.qpj" pdf "$work/out" 2> "$work/stderr.txt"
status=$?
if [ "$status" -ne 1 ]; then
  echo "print-loop-exit: exit status $status, expected 1"
  grep qp-publish "$work/stderr.txt"
  exit 1
fi
if ! grep -q 'The page "Welcome" (welcome.html) took too long to print.' "$work/stderr.txt"; then
  echo "print-loop-exit: the page was not named"
  grep qp-publish "$work/stderr.txt"
  exit 1
fi
if ! grep -q '^qp-publish: run [0-9]* ms$' "$work/stderr.txt"; then
  echo "print-loop-exit: the driver's last lines are missing"
  grep qp-publish "$work/stderr.txt"
  exit 1
fi
echo "print-loop-exit: $kind named and exited with status 1"
