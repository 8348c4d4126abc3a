#!/usr/bin/env bash
# Measures what a cold build costs: a fresh clone of a commit, the compiler cache off,
# each step under /usr/bin/time. CPU time (user + sys, in core-minutes) is the figure
# to compare: wall time depends on the cores free at the moment.
#
#   bench/build-cost.sh [commit] [what…]
#     commit   what to clone (default HEAD of this checkout)
#     what     build      `make build` (the default)
#              sanitize   the build half of `make sanitize` (build-sanitize/)
#              ci         the whole `.ci/run` on two cores (taskset -c 0,1), tests included
#              targets=A,B  only these targets of `make build` (a quick sample)
#   JOBS (default 4) sets the parallel jobs of the builds (`ci` takes what CI takes: its own
#   defaults on two cores); KEEP=1 keeps the clone.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-HEAD}
shift || true
[ $# -gt 0 ] || set -- build
jobs=${JOBS:-4}

clone=$(mktemp -d /tmp/tolvaren-build-cost.XXXXXX)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$clone"' EXIT
git clone -q "$here" "$clone"
git -C "$clone" checkout -q "$(git -C "$here" rev-parse "$commit")"
cd "$clone"
export CCACHE_DISABLE=1

report() {   # name, time file
    read -r wall user sys < "$2"
    awk -v n="$1" -v w="$wall" -v u="$user" -v s="$sys" -v l="$(cut -d' ' -f1-3 /proc/loadavg)" \
        'BEGIN { printf "%-10s %7.1f core-min CPU (user %.1f + sys %.1f)  %6.1f min wall  load %s\n", n, (u+s)/60, u/60, s/60, w/60, l }'
}
measure() {   # name, command…
    local name=$1; shift
    /usr/bin/time -f "%e %U %S" -o "$clone/$name.time" "$@" > "$clone/$name.log" 2>&1 ||
        { tail -20 "$clone/$name.log"; echo "$name failed" >&2; exit 1; }
    report "$name" "$clone/$name.time"
}

echo "commit $(git rev-parse --short HEAD), $(nproc) cores, JOBS=$jobs"
for what in "$@"; do
    case $what in
        build)     measure build make build JOBS="$jobs" ;;
        sanitize)  measure sanitize bash -c "make deps >/dev/null && cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVAREN_SANITIZE=ON -DTOLVAREN_BENCH=OFF >/dev/null && cmake --build build-sanitize -j $jobs" ;;
        ci)        rm -rf build build-sanitize; measure ci env -u JOBS taskset -c 0,1 bash .ci/run ;;
        targets=*) targets=${what#targets=}
                   measure sample bash -c "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build build -j $jobs --target ${targets//,/ }" ;;
        *)         echo "unknown: $what" >&2; exit 2 ;;
    esac
done
