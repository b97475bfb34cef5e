#!/usr/bin/env bash
# Registers the 64-bit and the 32-bit tslv.dll side by side in one clean
# 64-bit Wine prefix, each with its own bitness's regsvr32: each lands in
# its own view of the registry, its type library under its own key, and a
# host of each bitness creates the class by class identifier and by ProgID
# from its own module. Unregistering one leaves the other whole, the ProgID
# that both views share included; tslv-regsvr of each bitness registers
# and unregisters as regsvr32 does.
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
progid='Tavremont105.Tslv.1'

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
regsvr32() { "$run" "${tools[$1]}\\regsvr32.exe" "${@:2}"; }
tslv_regsvr() { "$run" "$work/prefix$1/bin/tslv-regsvr.exe" "${@:2}" >/dev/null; }
# The host of one bitness creates the class by class identifier and by
# ProgID, both times from its own bitness's module.
host_serves() {
  local bits=$1 why=$2 out way
  out=$("$run" "$work/host$bits/host.exe" | tr -d '\r') || fail "the $bits-bit host failed $why"
  for way in "class identifier" ProgID; do
    grep -qxF "created by $way from ${dll[$bits]}" <<<"$out" ||
      fail "the $bits-bit host did not create by $way from its own module $why"
  done
}

for bits in 64 32; do
  regsvr32 "$bits" /s "${dll[$bits]}" || fail "$bits-bit regsvr32 returned $?"
done
for bits in 64 32; do
  expect "$bits" "$server_key" "${dll[$bits]}"
  # The ProgID and the type library keys are shared by both views.
  expect "$bits" "HKCR\\$progid\\CLSID" "$clsid"
  expect 64 "$(typelib_path "$bits")" "${dll[$bits]}"
  host_serves "$bits" "with both registered"
done

# Each unregistered alone, the other's registration and host unharmed; then
# registered again with tslv-regsvr of its bitness, and serving its host.
for gone in 32 64; do
  kept=$((96 - gone))
  regsvr32 "$gone" /u /s "${dll[$gone]}" || fail "$gone-bit regsvr32 /u returned $?"
  expect_missing "$gone" "HKCR\\CLSID\\$clsid"
  expect_missing 64 "$(typelib_path "$gone")"
  expect "$kept" "$server_key" "${dll[$kept]}"
  expect "$kept" "HKCR\\$progid\\CLSID" "$clsid"
  expect 64 "$(typelib_path "$kept")" "${dll[$kept]}"
  host_serves "$kept" "with the $gone-bit module unregistered"
  tslv_regsvr "$gone" "${dll[$gone]}" || fail "$gone-bit tslv-regsvr returned $?"
  expect "$gone" "$server_key" "${dll[$gone]}"
  host_serves "$gone" "after tslv-regsvr registered it again"
done

# The last one unregistered takes the shared keys with it.
regsvr32 64 /u /s "${dll[64]}" || fail "64-bit regsvr32 /u returned $?"
tslv_regsvr 32 -u "${dll[32]}" || fail "32-bit tslv-regsvr -u returned $?"
for bits in 64 32; do
  expect_missing "$bits" "HKCR\\CLSID\\$clsid"
  expect_missing "$bits" "HKCR\\$progid"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures side-by-side checks failed"
  exit 1
fi
echo "both modules registered side by side, each host served by its own by class identifier and ProgID"
