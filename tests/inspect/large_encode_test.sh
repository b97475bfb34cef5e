#!/usr/bin/env bash
# Encoding does not hold its input: the JSON of a dump of about 1 GiB
# (TSLV_LARGE_MIB of JSON, 1024 by default) encodes in at most 64 MiB of
# peak memory, gives back the dumped file's bytes, and takes at most 1.5
# times as long for each byte as a quarter of it does.
#   large_encode_test.sh TSLV HELPER WORKDIR
set -euo pipefail
tslv=$1 helper=$2 work=$3
mib=${TSLV_LARGE_MIB:-1024}
peak_limit_kib=65536
mkdir -p "$work"
probe="$work/probe.tslv" whole="$work/whole.tslv" quarter="$work/quarter.tslv"
whole_json="$work/whole.json" quarter_json="$work/quarter.json" back="$work/back.tslv"
schema="$work/records.schema"
trap 'rm -f "$probe" "$whole" "$quarter" "$whole_json" "$quarter_json" "$back" "$schema"' EXIT

# The generated records described, so that the JSON holds values as well
# as bytes and records.
for type in 1 2 3 4 5; do
  printf 'record %s {\n  long\n  string\n  datetime\n  records\n}\n' "$type"
done >"$schema"
printf 'record 2000 {\n  rect\n  double\n}\n' >>"$schema"
dump() { "$tslv" dump --json --schema "$schema" "$1"; }

# How much JSON a MiB of these records makes, from a small file.
"$helper" write "$probe" 16
probe_json=$(dump "$probe" | wc -c)
probe_bytes=$(stat -c %s "$probe")
bytes_mib=$(((mib * probe_bytes + probe_json - 1) / probe_json))
"$helper" write "$whole" "$bytes_mib"
"$helper" write "$quarter" $(((bytes_mib + 3) / 4))
dump "$whole" >"$whole_json"
dump "$quarter" >"$quarter_json"
echo "JSON of $(($(stat -c %s "$whole_json") >> 20)) MiB from $(($(stat -c %s "$whole") >> 20)) MiB;" \
  "a quarter: $(($(stat -c %s "$quarter_json") >> 20)) MiB"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

start=$(now_ms)
quarter_peak=$("$helper" peak "$tslv" encode -o "$back" "$quarter_json")
quarter_ms=$(($(now_ms) - start))
cmp -s "$back" "$quarter" || { echo "the quarter encodes to other bytes than were dumped" >&2; exit 1; }
rm -f "$back"
start=$(now_ms)
whole_peak=$("$helper" peak "$tslv" encode -o "$back" "$whole_json")
whole_ms=$(($(now_ms) - start))
echo "encode: ${whole_ms} ms and peak ${whole_peak} KiB for the whole;" \
  "${quarter_ms} ms and peak ${quarter_peak} KiB for a quarter"

failed=0
if ! cmp -s "$back" "$whole"; then
  echo "the whole encodes to other bytes than were dumped" >&2
  failed=1
fi
if [ "$whole_peak" -gt "$peak_limit_kib" ]; then
  echo "peak memory ${whole_peak} KiB, above ${peak_limit_kib} KiB" >&2
  failed=1
fi
# Time for each byte, the whole against the quarter; startup counts against
# the quarter, so the bound errs towards passing a linear encoder.
whole_size=$(stat -c %s "$whole_json") quarter_size=$(stat -c %s "$quarter_json")
if [ $((2 * whole_ms * quarter_size)) -gt $((3 * quarter_ms * whole_size)) ]; then
  echo "time grows faster than the input: ${whole_ms} ms, a quarter ${quarter_ms} ms" >&2
  failed=1
fi
exit $failed
