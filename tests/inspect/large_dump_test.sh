#!/usr/bin/env bash
# A dump's memory does not grow with its input: the peak of dumping a
# generated file of several hundred MiB (TSLV_LARGE_MIB, 512 by default),
# as a file and through a pipe, as text and as JSON, against the peak of
# dumping a 16 MiB one; and a dump with a schema of a file of small
# values, as many MiB, at most twice as long as a plain dump of that file,
# in each of three runs.
#   large_dump_test.sh TSLV HELPER WORKDIR SCHEMA
set -euo pipefail
tslv=$1 helper=$2 work=$3 schema=$4
mib=${TSLV_LARGE_MIB:-512}
# Allowed above the small file's peak: buffers, not the data.
slack_kib=16384
mkdir -p "$work"
small="$work/small.tslv" large="$work/large.tslv" values="$work/values.tslv"
trap 'rm -f "$small" "$large" "$values"' EXIT
"$helper" write "$small" 16
start=$(date +%s)
"$helper" write "$large" "$mib"
echo "wrote $(($(stat -c %s "$large") >> 20)) MiB in $(($(date +%s) - start)) s"

failed=0
for how in file pipe; do
  for format in text json; do
    flags=()
    [ "$format" = json ] && flags=(--json)
    run() {
      if [ "$how" = pipe ]; then
        "$helper" peak "<" "$1" "$tslv" dump "${flags[@]}" -
      else
        "$helper" peak "$tslv" dump "${flags[@]}" "$1"
      fi
    }
    small_peak=$(run "$small")
    start=$(date +%s)
    large_peak=$(run "$large")
    seconds=$(($(date +%s) - start))
    echo "$format dump of a $how: peak ${small_peak} KiB for 16 MiB, ${large_peak} KiB for $mib MiB ($seconds s)"
    if [ "$large_peak" -gt $((small_peak + slack_kib)) ]; then
      echo "memory grows with the input" >&2
      failed=1
    fi
  done
done
rm -f "$small" "$large"

"$helper" values "$values" "$mib"
# Milliseconds of a dump whose output is thrown away; problems are none.
millis() {
  local start end
  start=$(date +%s%N)
  "$tslv" dump "$@" "$values" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
for run in 1 2 3; do
  plain=$(millis)
  with_schema=$(millis --schema "$schema")
  echo "run $run: text dump of $mib MiB of small values ${plain} ms, with a schema ${with_schema} ms" \
    "($(awk "BEGIN { printf \"%.2f\", $with_schema / $plain }")x)"
  if [ "$with_schema" -gt $((2 * plain)) ]; then
    echo "the dump with a schema takes more than twice the plain one" >&2
    failed=1
  fi
done
exit $failed
