#!/usr/bin/env bash
# Starts every program and shared library of a build folder once, with a harmless flag,
# and fails when one of them can't be loaded. A linker fault can write a program that
# builds but that the dynamic loader refuses ("error while loading shared libraries: …");
# the tests would then stop before their first case, and the app before its window.
#   scripts/check-programs-load.sh <build folder>
set -uo pipefail
build=${1:?usage: check-programs-load.sh <build folder>}
[ -d "$build" ] || { echo "check-programs-load: no folder $build" >&2; exit 2; }
build=$(cd "$build" && pwd)

failed=0
checked=0

# What each program is started with (environment|arguments|exit codes that show that its
# main() ran).
flags_for() {
  case "$1" in
    tolvaren)                       echo "|--version|0" ;;
    tolvaren_*_tests)               echo "|--gtest_list_tests|0" ;;
    tolvaren_*_bench)               echo "|--benchmark_list_tests|0" ;;
    tolvaren_bench_minimal_window)  echo "TOLVAREN_EXIT_AFTER_FIRST_PAINT=1||0" ;;
    tolvaren_bench_sales_totals)    echo "||0" ;;       # no report files: nothing to add up
    tolvaren_bench_fixture)         echo "||1" ;;       # no arguments: prints its usage
    tolvaren_render_icon)           echo "||2" ;;       # no arguments: prints its usage
    tolvaren_library_probe)         echo "||0" ;;       # no libraries asked for
    tolvaren_swap_child)            echo "||2" ;;       # no arguments: prints its usage
    *)                              echo "" ;;
  esac
}

is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' \n')" = "177ELF" ]; }

report() {
  echo "check-programs-load: $1" >&2
  [ -n "${2:-}" ] && sed 's/^/    /' <<<"$2" >&2
  failed=$((failed + 1))
}

while IFS= read -r -d '' file; do
  is_elf "$file" || continue
  name=$(basename "$file")
  spec=$(flags_for "$name")
  checked=$((checked + 1))
  if [ -z "$spec" ]; then
    report "$file: no harmless way to start it is known; add it to scripts/check-programs-load.sh"
    continue
  fi
  IFS='|' read -r envs args codes <<<"$spec"
  # shellcheck disable=SC2086 # the lists are split on purpose
  out=$(cd "$(dirname "$file")" && env QT_QPA_PLATFORM=offscreen $envs timeout 60 "$file" $args 2>&1 </dev/null)
  code=$?
  if grep -q "error while loading shared libraries" <<<"$out" || ! grep -qw -- "$code" <<<"$codes"; then
    report "$file $args ended with $code (expected ${codes// / or })" "$(head -n 5 <<<"$out")"
  fi
done < <(find "$build" -path '*/CMakeFiles' -prune -o -type f -perm -u+x ! -name '*.so*' -print0)

# The module libraries: each is opened as the program opens a heavy library, which applies
# the same relocations and protections. A sanitizer build's libraries can only be opened by a
# program that starts with the sanitizer runtime, which the programs above already did.
if ! grep -q "TOLVAREN_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
  while IFS= read -r -d '' lib; do
    is_elf "$lib" || continue
    checked=$((checked + 1))
    if ! out=$(/usr/bin/python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1])' "$lib" 2>&1); then
      report "$lib can't be opened" "$(head -n 5 <<<"$out")"
    fi
  done < <(find "$build" -path '*/CMakeFiles' -prune -o -type f -name '*.so*' -print0)
fi

if [ "$checked" -eq 0 ]; then
  echo "check-programs-load: no program found in $build" >&2
  exit 1
fi
if [ "$failed" -ne 0 ]; then
  echo "check-programs-load: $failed of $checked programs and libraries in $build didn't load" >&2
  exit 1
fi
echo "check-programs-load: all $checked programs and libraries in $build load"
