#!/usr/bin/env bash
# A dump's memory does not grow with its input: the peak of dumping a
# generated file of several hundred MiB (TSLV_LARGE_MIB, 512 by default),
# as a file and through a pipe, as text and as JSON, against the peak of
# dumping a 16 MiB one.
#   large_dump_test.sh TSLV HELPER WORKDIR
set -euo pipefail
tslv=$1 helper=$2 work=$3
mib=${TSLV_LARGE_MIB:-512}
# Allowed above the small file's peak: buffers, not the data.
slack_kib=16384
mkdir -p "$work"
small="$work/small.tslv" large="$work/large.tslv"
trap 'rm -f "$small" "$large"' EXIT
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
exit $failed
