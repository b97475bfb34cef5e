#!/usr/bin/env bash
# Registers the 64-bit and the 32-bit tslv.dll side by side in one clean
# 64-bit Wine prefix, each with its own bitness's regsvr32: each lands in
# its own view of the registry, its type library under its own key, and a
# host of each bitness creates the class through its own registration.
# Unregistering one leaves the other whole.
#   side_by_side_test.sh SOURCE_DIR BUILD_DIR_64 BUILD_DIR_32 WORK_DIR
set -euo pipefail
source_dir=$1
declare -A build=([64]=$2 [32]=$3)
work=$4
rm -rf "$work"
mkdir -p "$work"
export TSLV_WINEPREFIX="$work/wineprefix"
run="$source_dir/cmake/run-under-wine"
"$run" --start
trap '"$run" --stop' EXIT

declare -A tools=([64]='C:\windows\system32' [32]='C:\windows\syswow64')
declare -A toolchain=([64]=mingw-w64-x86_64 [32]=mingw-w64-i686)
declare -A typelib_key=([64]=win64 [32]=win32)
declare -A dll

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

clsid='{948F309E-256A-4046-89E7-082E8620CA82}'
libid='{F3723007-FE1F-442D-B39F-33EA348E5E56}'

# The default value of a key as the reg of one bitness sees it.
value() {
  local bits=$1 key=$2 out
  out=$("$run" "${tools[$bits]}\\reg.exe" query "$key" /ve 2>/dev/null) || return 1
  printf '%s\n' "$out" | tr -d '\r' | awk -F'    ' '/REG_SZ/ {print $NF; exit}'
}
expect() {
  local bits=$1 key=$2 want=$3 got
  got=$(value "$bits" "$key") || { fail "missing in the $bits-bit view: $key"; return; }
  [ "$got" = "$want" ] || fail "$key in the $bits-bit view: '$got', expected '$want'"
}
expect_missing() {
  if "$run" "${tools[$1]}\\reg.exe" query "$2" >/dev/null 2>&1; then
    fail "still there in the $1-bit view: $2"
  fi
}
server_key="HKCR\\CLSID\\$clsid\\InprocServer32"
typelib_path() { printf '%s\n' "HKCR\\TypeLib\\$libid\\a.5\\409\\${typelib_key[$1]}"; }

# Each module where an installer would put it, and a host of its bitness
# built against its installed files.
for bits in 64 32; do
  cmake --install "${build[$bits]}" --prefix "$work/prefix$bits" >/dev/null
  dll[$bits]=$("$run" winepath -w "$work/prefix$bits/bin/tslv.dll" | tr -d '\r')
  cmake -S "$source_dir/tests/windows_host" -B "$work/host$bits" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/${toolchain[$bits]}.cmake" \
    -Dtslv_DIR="$work/prefix$bits/lib/cmake/tslv" >/dev/null
  cmake --build "$work/host$bits" >/dev/null
done
host_runs() { "$run" "$work/host$1/host.exe" | tr -d '\r' >/dev/null; }

for bits in 64 32; do
  "$run" "${tools[$bits]}\\regsvr32.exe" /s "${dll[$bits]}" || fail "$bits-bit regsvr32 returned $?"
done
for bits in 64 32; do
  expect "$bits" "$server_key" "${dll[$bits]}"
  # The type library keys are shared by both views: one key per bitness.
  expect 64 "$(typelib_path "$bits")" "${dll[$bits]}"
  host_runs "$bits" || fail "the $bits-bit host failed with both registered"
done

# Each unregistered alone, the other's registration and host unharmed.
for gone in 32 64; do
  kept=$((96 - gone))
  "$run" "${tools[$gone]}\\regsvr32.exe" /u /s "${dll[$gone]}" ||
    fail "$gone-bit regsvr32 /u returned $?"
  expect_missing "$gone" "HKCR\\CLSID\\$clsid"
  expect_missing 64 "$(typelib_path "$gone")"
  expect "$kept" "$server_key" "${dll[$kept]}"
  expect 64 "$(typelib_path "$kept")" "${dll[$kept]}"
  host_runs "$kept" || fail "the $kept-bit host failed with the $gone-bit module unregistered"
  "$run" "${tools[$gone]}\\regsvr32.exe" /s "${dll[$gone]}" || fail "$gone-bit regsvr32 returned $?"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures side-by-side checks failed"
  exit 1
fi
echo "both modules registered side by side, each host served by its own"
