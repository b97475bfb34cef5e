#!/usr/bin/env bash
# README's program on the C++ layer, with its CMakeLists.txt and commands
# and its pkg-config line, taken from README.md as they stand and run as
# written against an installed copy (/opt/tslv there stands for PREFIX),
# with each compiler given as `c++` and CXX: each must print what README
# says it prints. The same program as C++17 must fail with the layer's one
# error, and so must the layer's headers, each alone and all together.
#   readme_snippets.sh [--install-from BUILD_DIR] [--flags FLAGS] README PREFIX WORK_DIR COMPILER...
# --install-from installs the build into PREFIX first; FLAGS go to every
# build of the program (a sanitizer build's).
set -euo pipefail
build="" flags=""
while [ $# -gt 0 ]; do
  case "$1" in
    --install-from) build=$2 ;;
    --flags) flags=$2 ;;
    *) break ;;
  esac
  shift 2
done
readme=$1 prefix=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ -n "$build" ]; then
  cmake --install "$build" --prefix "$prefix" >"$work/install.log"
fi
prefix=$(cd "$prefix" && pwd)

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The fenced block of language $1 that holds the text $2, which must be
# the only one; with a third argument, the block that follows it instead.
block() {
  awk -v lang="$1" -v want="$2" -v after="${3:+1}" '
    !inside && /^```/ { inside = 1; this = substr($0, 4); text = ""; next }
    inside && $0 == "```" {
      inside = 0
      if (take && this == "") shown = text
      take = 0
      if (this == lang && index(text, want)) { found++; hit = text; take = after }
      next
    }
    inside { text = text $0 "\n" }
    END {
      if (found != 1) exit 1
      printf "%s", after ? shown : hit
    }' "$readme"
}
snippet() {
  block "$@" || { echo "README.md holds no single \`\`\`$1 block with '$2'" >&2; exit 1; }
}
program=$(snippet cpp "#include <tslv/tslv.hpp>")
output=$(snippet cpp "#include <tslv/tslv.hpp>" after)
lists=$(snippet cmake "find_package(tslv")
cmake_commands=$(snippet sh "-DCMAKE_PREFIX_PATH=/opt/tslv")
pkg_config_commands=$(snippet sh "pkg-config --cflags --libs tslv")
[ -n "$output" ] || fail "README shows no output after its program"
cmake_commands=${cmake_commands//\/opt\/tslv/$prefix}
pkg_config_commands=${pkg_config_commands//\/opt\/tslv/$prefix}

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
unset LD_LIBRARY_PATH
read -r -a include_flags <<<"$(pkg-config --cflags tslv)"

# $1: where; the rest, a command whose standard output must end with what
# README shows. Its whole output is kept in $1.log.
prints_output() {
  local log=$1.log
  shift
  if ! "$@" >"$log.out" 2>"$log"; then
    cat "$log.out" >>"$log"
    return 1
  fi
  cat "$log.out" >>"$log"
  [ "$(tail -n "$(wc -l <<<"$output")" "$log.out")" = "$output" ] ||
    { echo "printed:"; cat "$log.out"; echo "not:"; echo "$output"; return 1; } >>"$log"
}

# $1: the compiler; $2: what it compiles from standard input, as C++17.
# The one diagnostic must be the layer's error naming C++20.
fails_with_one_error() {
  local errors
  if errors=$("$1" -x c++ -std=c++17 -Wall -Wextra -Wpedantic -fsyntax-only "${include_flags[@]}" \
    - <<<"$2" 2>&1); then
    echo "compiled"
    return 1
  fi
  if [ "$(grep -cE ': (error|fatal error|warning):' <<<"$errors")" -ne 1 ] ||
    ! grep -qE 'tslv/cpp/language\.hpp:[0-9]+:[0-9]+: error: .*needs C\+\+20' <<<"$errors"; then
    echo "$errors"
    return 1
  fi
}

n=0
for compiler in "$@"; do
  n=$((n + 1))
  before=$failures
  path=$(command -v "$compiler") || { fail "no compiler $compiler"; continue; }
  name=$(basename "$compiler")
  here=$work/$n-$name
  mkdir -p "$here/bin" "$here/cmake" "$here/pkg-config"
  # `c++` in README's line is this compiler.
  printf '#!/bin/sh\nexec %q %s "$@"\n' "$path" "$flags" >"$here/bin/c++"
  chmod +x "$here/bin/c++"
  for dir in cmake pkg-config; do printf '%s\n' "$program" >"$here/$dir/app.cpp"; done
  printf '%s\n' "$lists" >"$here/cmake/CMakeLists.txt"

  (cd "$here/cmake" && CXX=$path CXXFLAGS=$flags prints_output "$here/cmake" \
    bash -euo pipefail -c "$cmake_commands") ||
    fail "$name: README's CMake build; $here/cmake.log:" "$(cat "$here/cmake.log")"
  (cd "$here/pkg-config" && PATH=$here/bin:$PATH prints_output "$here/pkg-config" \
    bash -euo pipefail -c "$pkg_config_commands") ||
    fail "$name: README's pkg-config line; $here/pkg-config.log:" "$(cat "$here/pkg-config.log")"

  # Also free of warnings, as the project's own code is.
  "$path" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only "${include_flags[@]}" \
    "$here/cmake/app.cpp" || fail "$name: README's program gives warnings"

  # Built as C++17, the program meets the layer's error first, and the
  # layer's headers add none of their own.
  if errors=$("$path" -std=c++17 -fsyntax-only "${include_flags[@]}" "$here/cmake/app.cpp" 2>&1); then
    fail "$name: README's program compiled as C++17"
  else
    first=$(grep -m1 -E ': (error|fatal error):' <<<"$errors" || true)
    [[ "$first" =~ tslv/cpp/language\.hpp:[0-9]+:[0-9]+:\ error:\ .*needs\ C\+\+20 ]] ||
      fail "$name: as C++17, the first error is not the layer's: $first"
    others=$(grep -E ': (error|fatal error):' <<<"$errors" |
      grep -vE '^[^:]*app\.cpp:|tslv/cpp/language\.hpp:' || true)
    [ -z "$others" ] || fail "$name: as C++17, the layer's headers give errors of their own:" "$others"
  fi
  # Each header alone, and all of them together: still one error.
  all=""
  for header in "$prefix"/include/tslv/tslv.hpp "$prefix"/include/tslv/cpp/*.hpp; do
    header=${header#"$prefix"/include/}
    all+="#include <$header>"$'\n'
    fails_with_one_error "$path" "#include <$header>" >"$here/cxx17.log" ||
      fail "$name: <$header> as C++17:" "$(cat "$here/cxx17.log")"
  done
  fails_with_one_error "$path" "$all" >"$here/cxx17.log" ||
    fail "$name: the layer's headers together as C++17:" "$(cat "$here/cxx17.log")"
  [ "$failures" -gt "$before" ] ||
    echo "$name: README's program built with CMake and with pkg-config, run; as C++17, the one error"
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
