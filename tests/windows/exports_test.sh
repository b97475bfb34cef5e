#!/usr/bin/env bash
# The DLL's export table holds the four functions of an in-process server
# and nothing else.
#   exports_test.sh OBJDUMP DLL
set -euo pipefail
exports=$("$1" -p "$2" | tr -d '\r' |
  awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0} on {print $NF}' |
  sort | tr '\n' ' ')
expected="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
if [ "$exports" != "$expected" ]; then
  echo "exports: $exports"
  echo "expected: $expected"
  exit 1
fi
echo "exports: $exports"
