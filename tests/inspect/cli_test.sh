#!/usr/bin/env bash
# The programs as a user runs them: golden dumps of the demonstration's
# buffer, whole and in part, the way back, standard input as a file and as a pipe, bad data
# and bad usage with their exit status.
#   cli_test.sh TSLV TSLV_REGSVR TSLV_DEMO GOLDEN_DIR WORK_DIR
set -uo pipefail
tslv=$1 regsvr=$2 demo=$3 golden=$4 work=$5
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# expect STATUS COMMAND...: the command ends with that status.
expect() {
  local want=$1
  shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "$* ended with $got, not $want: $(cat err.txt)"
}
same() {
  cmp -s "$1" "$2" || { fail "$1 differs from $2:"; diff "$1" "$2" | head -20 >&2; }
}

"$demo" demo.tslv >/dev/null || fail "the demonstration"

# The tree and JSON, with and without the demonstration's schema, as golden.
expect 0 "$tslv" dump demo.tslv && same out.txt "$golden/demo.txt"
expect 0 "$tslv" dump --json demo.tslv && same out.txt "$golden/demo.json"
expect 0 "$tslv" dump --schema "$golden/demo.schema" demo.tslv && same out.txt "$golden/demo-schema.txt"
expect 0 "$tslv" dump --json --schema "$golden/demo.schema" demo.tslv &&
  same out.txt "$golden/demo-schema.json"

# The way back, byte for byte.
for json in demo.json demo-schema.json; do
  expect 0 "$tslv" encode "$golden/$json" -o back.tslv && same back.tslv demo.tslv
done
"$tslv" dump --json demo.tslv | "$tslv" encode >piped.tslv || fail "dump | encode"
same piped.tslv demo.tslv

# Standard input: a file, and a pipe.
"$tslv" dump - <demo.tslv >stdin.txt || fail "dump of a file on standard input"
same stdin.txt "$golden/demo.txt"
cat demo.tslv | "$tslv" dump >pipe.txt || fail "dump of a pipe"
same pipe.txt "$golden/demo.txt"

# Selection, golden as text and JSON, with and without the schema, each on
# the file, on standard input as a file and as a pipe.
schema=(--schema "$golden/demo.schema")
selections=(
  "select-offset.txt|--offset 0x21 --length 52"
  "select-offset-schema.json|--json ${schema[*]} -s 33 -l 0x34"
  "select-record-schema.txt|${schema[*]} --record 3[2]/3[1]"
  "select-record.json|--json --record 3[2]/3[1]"
  "select-depth.txt|--depth 1"
  "select-depth-schema.json|--json ${schema[*]} --depth 0"
  "select-count-schema.txt|${schema[*]} --count 2"
  "select-count.json|--json --count 2"
  "select-together.txt|--offset 0x38 --record 3[0]/3[1] --depth 0"
)
for selection in "${selections[@]}"; do
  expected=${selection%%|*}
  read -ra options <<<"${selection#*|}"
  expect 0 "$tslv" dump "${options[@]}" demo.tslv && same out.txt "$golden/$expected"
  "$tslv" dump "${options[@]}" - <demo.tslv >stdin.txt || fail "${options[*]} of standard input"
  same stdin.txt "$golden/$expected"
  cat demo.tslv | "$tslv" dump "${options[@]}" >pipe.txt || fail "${options[*]} of a pipe"
  same pipe.txt "$golden/$expected"
done
# What a selection shows encodes back to the bytes it covers.
"$tslv" dump --json --record "3[2]" demo.tslv | "$tslv" encode >record.tslv ||
  fail "--record | encode"
tail -c +57 demo.tslv | head -c 29 >record-bytes.tslv && same record.tslv record-bytes.tslv
"$tslv" dump --json "${schema[@]}" --depth 0 demo.tslv | "$tslv" encode >shallow.tslv ||
  fail "--depth 0 | encode"
same shallow.tslv demo.tslv
# The end of the data is no fault; a record the selection cuts is.
expect 0 "$tslv" dump --offset 148 demo.tslv && [ ! -s out.txt ] || fail "--offset at the end"
expect 1 "$tslv" dump --offset 0x21 --length 10 demo.tslv
grep -q "^tslv: demo.tslv: at offset 33 (0x21) in 2\[0\]: length 18, 5 bytes left$" err.txt ||
  fail "no problem for the cut selection: $(cat err.txt)"
# Bad values: exit status 2 with the reason.
expect 2 "$tslv" dump --offset 149 demo.tslv
grep -q "^tslv: --offset 149 is past the end of demo.tslv (148 bytes)$" err.txt ||
  fail "--offset past the end: $(cat err.txt)"
cat demo.tslv | expect 2 "$tslv" dump --offset 0x1000
grep -q "past the end of standard input" err.txt || fail "--offset past a pipe: $(cat err.txt)"
# No record at the place, or one of another type there, which is named.
for missing in "2[1]/1440[9]|" "9[4]|" "1[0]/4[0]|" "2[2]|: 3[2] is there" \
  "3[2]/5[1]/4[0]|: 3[2]/3[1] is there"; do
  record=${missing%%|*}
  expect 2 "$tslv" dump --record "$record" demo.tslv
  grep -qxF "tslv: demo.tslv: no record $record${missing#*|}" err.txt ||
    fail "--record $record: $(cat err.txt)"
done
for bad in "--depth -1" "--count abc" "--offset 1x" "--length 0x" "--offset 010x" \
  "--length 99999999999999999999" "--record 2.1" "--record 2[1]/" "--record 2[x]" \
  "--record ?[1]" "--color sometimes"; do
  read -ra options <<<"$bad"
  expect 2 "$tslv" dump "${options[@]}" demo.tslv
  grep -q "^${options[0]}: \(not a\|.* not in\)" err.txt || fail "$bad: $(cat err.txt)"
done

# Bad data: the offset and the record, exit status 1.
head -c 100 demo.tslv >cut.tslv
expect 1 "$tslv" dump cut.tslv
grep -qxF "tslv: cut.tslv: at offset 85 (0x55) in 5[3]: length 60, 12 bytes left" err.txt ||
  fail "no offset for the cut file: $(cat err.txt)"
# Colour as asked, whatever the output is; the tree's parts, the problem too.
expect 1 "$tslv" dump --color=always "${schema[@]}" cut.tslv &&
  same out.txt "$golden/cut-schema-color.txt"
# Faults beyond the records selected are not theirs.
expect 0 "$tslv" dump --count 3 cut.tslv
expect 0 "$tslv" dump --record "3[2]/2000[2]" cut.tslv
expect 1 "$tslv" dump --json --record "5[3]" cut.tslv
grep -qxF "tslv: cut.tslv: at offset 85 (0x55) in 5[3]: length 60, 12 bytes left" err.txt ||
  fail "no problem for the cut record selected: $(cat err.txt)"
printf '\x40\x03\x04\x40\x04\x09\x00' >lying.tslv
expect 1 "$tslv" dump --schema "$golden/demo.schema" lying.tslv
grep -qF "at offset 3 (0x3) in 3[0]/4[0]: length 9, 1 byte left" err.txt ||
  fail "no path for the lying file: $(cat err.txt)"
echo '{"records": [{"type": 5, "values": [{"form": "long", "value": "x"}]}]}' >bad.json
expect 1 "$tslv" encode bad.json -o bad.tslv
grep -q "records\[0\].values\[0\]: not a whole number" err.txt || fail "encode: $(cat err.txt)"
[ ! -e bad.tslv ] || fail "encode left a half-written file"

# Bad usage and files that cannot be opened: exit status 2.
expect 2 "$tslv"
expect 2 "$tslv" dump --bogus demo.tslv
expect 2 "$tslv" dump no-such-file.tslv
grep -q "cannot open no-such-file.tslv: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (0x80070002)" \
  err.txt || fail "no reason for a missing file: $(cat err.txt)"
printf 'record 1 {\n  float\n}\n' >bad.schema
expect 2 "$tslv" dump --schema bad.schema demo.tslv
grep -q "bad.schema: line 2: not a value form: float" err.txt || fail "schema: $(cat err.txt)"
expect 2 "$tslv" explain 0xZZ

# Result codes.
expect 0 "$tslv" explain 0x8002801D 2147942414 -2147467259 0x1234
printf '%s\n' "TYPE_E_LIBNOTREGISTERED (0x8002801D): the type library is not registered" \
  "E_OUTOFMEMORY (0x8007000E): not enough memory" "E_FAIL (0x80004005): unspecified failure" \
  "0x00001234" >explained.txt
same out.txt explained.txt
expect 0 "$tslv" explain E_FAIL error_file_not_found
printf '%s\n' "E_FAIL (0x80004005): unspecified failure" \
  "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (0x80070002): the file, registry key or value was not found" \
  >explained.txt
same out.txt explained.txt
expect 2 "$tslv" explain E_NOSUCHTHING

# Versions, and tslv-regsvr's own failures.
expect 0 "$tslv" --version && grep -q "^tslv [0-9]" out.txt || fail "tslv --version"
expect 0 "$regsvr" --version && grep -q "^tslv-regsvr [0-9]" out.txt || fail "regsvr --version"
expect 2 "$regsvr"
expect 3 "$regsvr" ./no-such-module.so

[ "$failures" -eq 0 ] || exit 1
