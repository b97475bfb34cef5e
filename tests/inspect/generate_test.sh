#!/usr/bin/env bash
# Headers generated from schemas, as a user makes and builds them.
#   generate_test.sh headers TSLV SOURCE_DIR WORK_DIR INCLUDE_DIRS COMPILER...
#     the golden header, bad schemas with their line and exit status, and each
#     round trip's program built against its generated header by each compiler,
#     with every warning an error
#   generate_test.sh round-trip TSLV PROGRAM SCHEMA GOLDEN WORK_DIR
#     what the program writes through its header, dumped with the schema: the
#     values as GOLDEN shows them, the names of the dump its fields', and its
#     JSON encoded to the same bytes
set -uo pipefail
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
same() {
  cmp -s "$1" "$2" || { fail "$1 differs from $2:"; diff "$1" "$2" | head -20 >&2; }
}

headers() {
  local tslv=$1 source=$2 work=$3 include=$4
  shift 4
  rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
  "$tslv" generate --cpp "$source/golden/generate.schema" --namespace contacts::v1 \
    -o generate.hpp || fail "generate of the golden schema"
  same generate.hpp "$source/golden/generate.hpp"

  # Bad input: the line of the fault, exit status 2, and no header.
  local cases=(
    "3|record 1 a {|  long* many|  long one|}"
    "3|record 1 a {|}|record 1 b {|}"
    "1|record x {"
    "2|record 1 a {|  list ushort record 1 self|}"
    "2|record 1 a {|  list byte records|}"
    "2|record 1 a {|  list byte record b|}|record 2 b {|  list byte record a|}"
    "3|record 1 {|}|record 1 schema 1360 {|}"
    "2|record 1 a {|  list byte record 9 nine|}"
    "2|record 1 a {|  list byte record 4 four|}|record 4 schema 1 {|}|record 4 schema 2 {|}"
    "2|record 1 a {|  records|}"
    "1|record 1 a {$(printf '|  byte%.0s' {1..65})|}"
  )
  local case
  for case in "${cases[@]}"; do
    local line=${case%%|*}
    tr '|' '\n' <<<"${case#*|}" >bad.schema
    "$tslv" generate --cpp bad.schema -o bad.hpp >out.txt 2>err.txt
    local status=$?
    [ "$status" -eq 2 ] || fail "generate of '${case#*|}' ended with $status, not 2"
    grep -q "^tslv: bad.schema: line $line: " err.txt ||
      fail "generate of '${case#*|}' does not name line $line: $(cat err.txt)"
    [ ! -e bad.hpp ] || fail "generate of '${case#*|}' wrote a header"
  done
  "$tslv" generate --cpp "$source/golden/generate.schema" --namespace 2x >/dev/null 2>&1
  [ $? -eq 2 ] || fail "a namespace that is no identifier is taken"

  # Each generated header compiled where a program uses every struct of it.
  local flags=(-std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$source/../.." -I"$work")
  local dir
  IFS=: read -ra dirs <<<"$include"
  for dir in "${dirs[@]}"; do flags+=(-I"$dir"); done
  local schema compiler
  for schema in every_form every_list; do
    "$tslv" generate --cpp "$source/generate/$schema.schema" -o "$schema.hpp" ||
      fail "generate of $schema.schema"
    for compiler in "$@"; do
      "$compiler" "${flags[@]}" -c "$source/generate/$schema.cpp" -o "$schema.o" ||
        fail "$schema.cpp built with $compiler"
    done
  done
}

round_trip() {
  local tslv=$1 program=$2 schema=$3 golden=$4 work=$5
  rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
  "$program" write records.tslv || fail "$program write"
  "$tslv" dump --schema "$schema" records.tslv >records.txt || fail "the dump of its records"
  same records.txt "$golden"
  "$tslv" dump --json --schema "$schema" records.tslv >records.json || fail "the dump of its records"
  "$program" check records.tslv records.json || fail "$program check"
  "$tslv" encode --schema "$schema" records.json -o back.tslv || fail "the encode of the dump"
  same back.tslv records.tslv
}

mode=$1
shift
case $mode in
  headers) headers "$@" ;;
  round-trip) round_trip "$@" ;;
  *) echo "usage: generate_test.sh headers|round-trip ..." >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
