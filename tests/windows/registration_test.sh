#!/usr/bin/env bash
# Registers tslv.dll with regsvr32 in a clean Wine prefix, checks the keys
# in the real registry, runs a separately built host against the
# registration, and unregisters again. A 32-bit module is registered by the
# 32-bit regsvr32 into the 32-bit view of the 64-bit prefix, and checked
# there with the 32-bit reg, as a 32-bit host sees it.
#   registration_test.sh SOURCE_DIR BUILD_DIR WORK_DIR TOOLCHAIN_FILE BITS
set -euo pipefail
source_dir=$1
build_dir=$2
work=$3
toolchain=$4
bits=$5
rm -rf "$work"
mkdir -p "$work"
export TSLV_WINEPREFIX="$work/wineprefix"
run="$source_dir/cmake/run-under-wine"
"$run" --start
trap '"$run" --stop' EXIT

if [ "$bits" = 32 ]; then
  tools='C:\windows\syswow64'
  typelib_key=win32
else
  tools='C:\windows\system32'
  typelib_key=win64
fi
reg() { "$run" "$tools\\reg.exe" "$@"; }
regsvr32() { "$run" "$tools\\regsvr32.exe" "$@"; }

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

clsid='{948F309E-256A-4046-89E7-082E8620CA82}'
libid='{F3723007-FE1F-442D-B39F-33EA348E5E56}'
progid='Tavremont105.Tslv.1'

# The value of one registry entry as `reg query` shows it ('' for the default).
value() {
  local key=$1 name=$2 out
  if [ -z "$name" ]; then
    out=$(reg query "$key" /ve 2>/dev/null) || return 1
  else
    out=$(reg query "$key" /v "$name" 2>/dev/null) || return 1
  fi
  printf '%s\n' "$out" | tr -d '\r' | awk -F'    ' '/REG_SZ/ {print $NF; exit}'
}
expect() {
  local key=$1 name=$2 want=$3 got
  got=$(value "$key" "$name") || { fail "missing: $key [$name]"; return; }
  [ "$got" = "$want" ] || fail "$key [$name]: '$got', expected '$want'"
}
expect_missing() {
  if reg query "$1" >/dev/null 2>&1; then fail "still there: $1"; fi
}

# Install the build into a prefix of its own and copy the DLL to where an
# installer would put it.
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
dll="$work/prefix/bin/tslv.dll"
[ -f "$dll" ] || { echo "not installed: bin/tslv.dll"; exit 1; }
dll_windows=$("$run" winepath -w "$dll" | tr -d '\r')

regsvr32 /s "$dll_windows" || fail "regsvr32 /s returned $?"

expect "HKCR\\$progid" "" "TSLV Class 10.5"
expect "HKCR\\$progid\\CLSID" "" "$clsid"
expect "HKCR\\CLSID\\$clsid" "" "TSLV Class 10.5"
expect "HKCR\\CLSID\\$clsid\\ProgID" "" "$progid"
expect "HKCR\\CLSID\\$clsid\\InprocServer32" "" "$dll_windows"
expect "HKCR\\CLSID\\$clsid\\InprocServer32" "ThreadingModel" "Both"
expect "HKCR\\CLSID\\$clsid\\TypeLib" "" "$libid"
expect "HKCR\\CLSID\\$clsid\\Version" "" "10.5"
# The type library's own keys, written by the system's RegisterTypeLib.
expect "HKCR\\TypeLib\\$libid\\a.5" "" "TSLV Library 10.5"
expect "HKCR\\TypeLib\\$libid\\a.5\\409\\$typelib_key" "" "$dll_windows"

# The 32-bit view is where the 64-bit side finds it under WOW6432Node, and
# only there: the 64-bit view holds no such class.
if [ "$bits" = 32 ]; then
  tools='C:\windows\system32'
  expect "HKLM\\Software\\Classes\\WOW6432Node\\CLSID\\$clsid\\InprocServer32" "" "$dll_windows"
  expect_missing "HKCR\\CLSID\\$clsid"
  tools='C:\windows\syswow64'
fi

# Registering twice leaves the same entries.
regsvr32 /s "$dll_windows" || fail "second regsvr32 /s returned $?"
expect "HKCR\\CLSID\\$clsid\\InprocServer32" "ThreadingModel" "Both"

# A host built on its own against the installed header and identifiers.
cmake -S "$source_dir/tests/windows_host" -B "$work/host" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -Dtslv_DIR="$work/prefix/lib/cmake/tslv" >/dev/null
cmake --build "$work/host" >/dev/null
"$run" "$work/host/host.exe" | tr -d '\r' || fail "the host failed"

regsvr32 /u /s "$dll_windows" || fail "regsvr32 /u /s returned $?"
expect_missing "HKCR\\$progid"
expect_missing "HKCR\\CLSID\\$clsid"
expect_missing "HKCR\\TypeLib\\$libid\\a.5\\409\\$typelib_key"
reg query 'HKCR\CLSID' >/dev/null 2>&1 || fail "HKCR\\CLSID is gone"

# tslv-regsvr of the same bitness does what regsvr32 does, finding a module
# named without a folder in the current one; its exit status tells a bad
# usage, a module it cannot load and one without the function apart.
tslv_regsvr() { (cd "$work/prefix/bin" && "$run" tslv-regsvr.exe "$@" >/dev/null 2>&1); }
tslv_regsvr tslv.dll || fail "tslv-regsvr tslv.dll returned $?"
expect "HKCR\\CLSID\\$clsid\\InprocServer32" "" "$dll_windows"
expect "HKCR\\$progid\\CLSID" "" "$clsid"
"$run" "$work/host/host.exe" >/dev/null || fail "the host failed after tslv-regsvr"
tslv_regsvr -u tslv.dll || fail "tslv-regsvr -u tslv.dll returned $?"
expect_missing "HKCR\\$progid"
expect_missing "HKCR\\CLSID\\$clsid"
while read -r want args; do
  status=0
  # shellcheck disable=SC2086  # the arguments are words
  tslv_regsvr $args || status=$?
  [ "$status" = "$want" ] || fail "tslv-regsvr $args returned $status, expected $want"
done <<'CASES'
2
2 --no-such-option tslv.dll
3 no-such-module.dll
4 C:\windows\system32\kernel32.dll
CASES

if [ "$failures" -ne 0 ]; then
  echo "$failures registry checks failed"
  exit 1
fi
echo "registration, host and unregistration checked"
