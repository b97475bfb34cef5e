#!/usr/bin/env bash
# The programs as a user runs them: golden dumps of the demonstration's
# buffer, the way back, standard input as a file and as a pipe, bad data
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

# Bad data: the offset and the record, exit status 1.
head -c 100 demo.tslv >cut.tslv
expect 1 "$tslv" dump cut.tslv
grep -q "^tslv: cut.tslv: record 4 at offset 0x55: length 60, 12 bytes left$" err.txt ||
  fail "no offset for the cut file: $(cat err.txt)"
printf '\x40\x03\x04\x40\x04\x09\x00' >lying.tslv
expect 1 "$tslv" dump --schema "$golden/demo.schema" lying.tslv
grep -q "record 1 > record 1 at offset 0x3: length 9, 1 byte left" err.txt ||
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
