#!/usr/bin/env bash
# The module's dynamic symbol table holds the functions and identifiers a
# host uses, as listed, and nothing else.
#   exports_test.sh MODULE EXPECTED
set -euo pipefail
actual=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TDRBVWiu]$/ {print $3}' | sed 's/@.*//' | LC_ALL=C sort -u)
if ! diff <(LC_ALL=C sort -u "$2") <(echo "$actual"); then
  echo "the exports of $1 differ from $2 (< missing, > not expected)"
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports, as listed"
