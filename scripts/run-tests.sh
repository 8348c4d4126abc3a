#!/usr/bin/env bash
# Runs the test suite of a build folder inside a private D-Bus session with an
# unlocked gnome-keyring, so keychain tests use a real Secret Service, and with
# Qt's offscreen platform, so widget tests need no display. Arguments after the build
# folder go to ctest: `scripts/run-tests.sh build -L analytics` runs one module's tests.
set -euo pipefail
build=${1:-build}
shift || true
# Most tests spend their time waiting on fake servers, timers, child processes and the
# keyring rather than computing: one test per core leaves the cores half idle (on two
# cores the suites took twice as long). Three per core keep them busy; past eight more
# than the cores, a large machine's sanitizer run would only add to its memory.
cores=$(nproc)
jobs=${JOBS:-$(( cores * 3 < cores + 8 ? cores * 3 : cores + 8 ))}

# A private home keeps the test keyring and settings away from the user's own, and a
# private temporary folder takes what the tests make there. All of it goes once the run
# ends, however it ends.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Run as root, some tests act as an unprivileged user in folders of their own below the
# temporary folder: it is open to everyone like /tmp, and the scratch folder lets them through.
chmod 711 "$scratch"
chmod 1777 "$TMPDIR"

# Every program and library of the build loads at all, before any test is asked of it.
bash "$(dirname "$0")/check-programs-load.sh" "$build"
export QT_QPA_PLATFORM=offscreen
# Text recognition (Tesseract) runs its loops on OpenMP threads, which spin while they wait:
# beside the other tests ctest runs at once, a test that reads one picture cost fifty times
# its work in spun CPU. One thread each gives the same text. (libgomp reads this when
# a program loads, so it is set here rather than by the programs.)
export OMP_THREAD_LIMIT=1

# TOLVAREN_TEST_CLOCK moves the clock of every test process (and its children) by a
# libfaketime offset ("+400d") or to a start ("@2027-12-31 23:55:00"), monotonic time left
# alone so timers keep their lengths: the tests must pass on any date, not only near the day
# they were written. Tests that can't run under the moved clock for a reason outside the
# code run afterwards at the real date:
#   SiteFixture.TheLandingPageDrawsInEveryTheme  headless chromium hangs under libfaketime.
real_clock_only='^SiteFixture\.TheLandingPageDrawsInEveryTheme$'
faketime_library=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
if [ -n "${TOLVAREN_TEST_CLOCK:-}" ] && [ ! -e "$faketime_library" ]; then
  echo "run-tests: TOLVAREN_TEST_CLOCK needs libfaketime ($faketime_library)" >&2
  exit 1
fi

# Not exec'd: the scratch folder is removed once the tests are done, and the run ends
# with their exit code.
status=0
dbus-run-session -- bash -c '
  echo -n tolvaren-tests | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  build=$1 jobs=$2 clock=$3 library=$4 real=$5; shift 5
  if [ -z "$clock" ]; then
    exec ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "$@"
  fi
  echo "run-tests: the tests run with the clock at $clock (libfaketime); $real at the real date"
  result=0
  LD_PRELOAD=$library FAKETIME=$clock FAKETIME_DONT_FAKE_MONOTONIC=1 \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -E "$real" "$@" || result=$?
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "$@" -R "$real" || result=$?
  exit $result
' bash "$build" "$jobs" "${TOLVAREN_TEST_CLOCK:-}" "$faketime_library" "$real_clock_only" "$@" || status=$?

# Every test removes what it made in the temporary folder, also where a child process ends
# itself (std::exit runs no destructor of a local object): what the tests left behind is a
# fault of theirs, which the scratch folder's removal would otherwise hide. (A failed or
# killed test may leave files: the run has failed already.)
if [ -n "$(ls -A "$TMPDIR")" ]; then
  echo "run-tests: the tests left these in the temporary folder:" >&2
  (cd "$TMPDIR" && find . -mindepth 1 -maxdepth 2 | sort | sed 's/^/    /') >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
