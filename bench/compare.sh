#!/usr/bin/env bash
# Measures the app beside its yardsticks, each comparison in one run on the
# same data, and prints the ratios (see docs/architecture.md, "Performance"):
#   start-up       the app with 500 drafts to its first painted main window, beside
#                  minimal_window.cpp (offscreen and on an X server)
#   sales reports  30 gzip daily reports of 5,000 rows decoded and totalled, beside
#                  sales_totals.py (gzip + csv)
#   token          one App Store Connect token (ES256 JWT), beside one signature of
#                  `openssl speed ecdsap256`
#   rank history   the research screen's read for 200 keywords with a year of daily
#                  snapshots, beside reading the whole table and scanning it per keyword
#   editor         one saved field with 50 and with 500 drafts
#   update signing one Ed25519 signature over a 200 MB archive, beside
#                  `openssl pkeyutl -sign -rawin` of the same file
#   site build     a site of 10 locales, 100 blog posts and 50 documentation pages,
#                  beside Hugo building the same site (site_bench.cpp writes both;
#                  Debian's hugo is installed here when missing and available)
# Usage: bash bench/compare.sh [build folder]
set -euo pipefail

build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
rounds=${ROUNDS:-20}

# A session bus of its own (the keyring is asked for at start-up) and an X server.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- bash "$0" "$@"
fi
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
for tool in python3 openssl sqlite3; do
  command -v "$tool" >/dev/null || { echo "compare.sh needs $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench=$build/bench
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
summary=()

echo "== data: 500 drafts, 200 keywords × 365 days of ranks, 30 daily sales reports of 5,000 rows"
mkdir -p "$work/data/Tolvaren" "$work/config" "$work/cache"
"$bench/tolvaren_bench_fixture" drafts "$work/data/Tolvaren/Tolvaren.sqlite" 500
"$bench/tolvaren_bench_fixture" ranks "$work/ranks.sqlite" 200 365
"$bench/tolvaren_bench_fixture" sales "$work/sales" 30 5000

# Wall time is what a user waits for; CPU time (user + system) stays meaningful on a busy machine.
echo "== start-up to the first painted window (medians of $rounds alternating runs: wall, CPU)"
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache TOLVAREN_EXIT_AFTER_FIRST_PAINT=1
for platform in offscreen xcb; do
  if [ "$platform" = xcb ] && [ -z "${DISPLAY:-}" ]; then echo "   xcb: no X server, skipped"; continue; fi
  mapfile -t ms < <(QT_QPA_PLATFORM=$platform python3 "$here/alternate.py" --rounds "$rounds" \
    "$bench/tolvaren_bench_minimal_window" "$build/tolvaren")
  read -r minimal_wall minimal_cpu <<< "${ms[0]}"
  read -r app_wall app_cpu <<< "${ms[1]}"
  r=$(ratio "$app_wall" "$minimal_wall")
  c=$(ratio "$app_cpu" "$minimal_cpu")
  echo "   $platform: minimal $minimal_wall ms ($minimal_cpu ms CPU), Tolvaren $app_wall ms ($app_cpu ms CPU):" \
    "${r}× wall, ${c}× CPU (target ≤ 1.5×)"
  summary+=("start-up ($platform)|${r}× the minimal program (CPU ${c}×)|≤ 1.5×")
done
unset TOLVAREN_EXIT_AFTER_FIRST_PAINT
libraries=$(ldd "$build/tolvaren" | wc -l)
echo "   shared libraries: Tolvaren $libraries, minimal $(ldd "$bench/tolvaren_bench_minimal_window" | wc -l)"
if heavy=$(ldd "$build/tolvaren" | grep -oE 'lib(Qt6Charts|opencv_[a-z]+|tesseract)[^ ]*' | sort -u | tr '\n' ' ') && [ -n "$heavy" ]; then
  echo "   $heavy linked into the program: these stay behind LazyLibrary"; exit 1
fi

echo "== sales reports: decode and total 30 days (medians of $rounds alternating runs: wall, CPU; same sums checked)"
files=$(ls "$work"/sales/*.gz | tr '\n' ' ')
mapfile -t ms < <(python3 "$here/alternate.py" --rounds "$rounds" --same-output \
  "python3 $here/sales_totals.py $files" "$bench/tolvaren_bench_sales_totals $files")
read -r python_wall python_cpu <<< "${ms[0]}"
read -r app_wall app_cpu <<< "${ms[1]}"
r=$(ratio "$python_wall" "$app_wall")
c=$(ratio "$python_cpu" "$app_cpu")
echo "   Python $python_wall ms ($python_cpu ms CPU), Tolvaren $app_wall ms ($app_cpu ms CPU): ${r}× faster, ${c}× less CPU (target ≥ 20×)"
summary+=("sales reports|${r}× faster than Python (CPU ${c}×)|≥ 20×")

# Both in CPU time (openssl speed counts user time by default), so a busy machine weighs on neither.
echo "== token: one ES256 JWT beside one openssl ecdsap256 signature (CPU time)"
signs=$(openssl speed -seconds 2 ecdsap256 2>/dev/null | awk '/256 bits ecdsa/ {print $(NF-1)}' | tail -1)
jwt_ns=$("$bench/tolvaren_connect_bench" --benchmark_filter='^MakeJWTPerToken$' --benchmark_min_time=1 --benchmark_repetitions=3 \
  --benchmark_format=json |
  python3 -c "import json,sys; b=[b for b in json.load(sys.stdin)['benchmarks'] if b.get('aggregate_name') == 'median'][0]; print(b['cpu_time'] * {'ns':1,'us':1e3,'ms':1e6}[b['time_unit']])")
sign_ns=$(python3 -c "print(1e9 / float('$signs'))")
r=$(ratio "$jwt_ns" "$sign_ns")
printf "   openssl %.1f µs a signature, Tolvaren %.1f µs a token: %s× (target ≤ 1.3×)\n" \
  "$(python3 -c "print($sign_ns/1000)")" "$(python3 -c "print($jwt_ns/1000)")" "$r"
summary+=("token|${r}× one openssl signature|≤ 1.3×")

echo "== rank history: 200 keywords, a year of daily snapshots"
declare -A rank
while read -r key value; do rank[$key]=$value; done < <("$bench/tolvaren_bench_fixture" rank-history "$work/ranks.sqlite")
{
  echo ".timer on"
  for k in $(seq 0 199); do
    echo "SELECT position, capturedAt FROM KeywordRankSnapshot WHERE term = 'keyword $k' AND country = 'us' AND bundleID = 'com.me.app' ORDER BY capturedAt DESC LIMIT 14;"
  done
} > "$work/latest.sql"
sqlite_ms=$(sqlite3 "$work/ranks.sqlite" < "$work/latest.sql" | awk '/^Run Time/ {s += $4} END {printf "%.3f", s * 1000}')
echo "   ${rank[rows]} rows: read ${rank[indexed_ms]} ms on a worker thread (UI thread ${rank[ui_thread_ms]} ms);" \
  "sqlite3 running the same 200 queries ${sqlite_ms} ms; the whole table scanned per keyword ${rank[whole_table_ms]} ms"
summary+=("rank history|${rank[ui_thread_ms]} ms on the UI thread, ${rank[indexed_ms]} ms on a worker|< 20 ms, off the UI thread")

echo "== editor: one saved field"
mapfile -t us < <("$bench/tolvaren_listing_bench" --benchmark_filter='^SaveOneFieldInTheEditor' --benchmark_format=json |
  python3 -c "import json,sys; [print(b['real_time'] * {'ns':1e-3,'us':1,'ms':1e3}[b['time_unit']]) for b in json.load(sys.stdin)['benchmarks']]")
printf "   50 drafts %.0f µs, 500 drafts %.0f µs\n" "${us[0]}" "${us[1]}"
summary+=("editor save, 500 drafts|$(printf '%.2f' "$(python3 -c "print(${us[1]}/1000)")") ms (50 drafts: $(printf '%.2f' "$(python3 -c "print(${us[0]}/1000)")") ms)|< 2 ms")

echo "== update signing: one Ed25519 signature over a 200 MB archive (medians of 3 alternating runs: wall, CPU)"
head -c 200M /dev/urandom > "$work/archive.zip"
openssl genpkey -algorithm ed25519 -out "$work/ed25519.pem" 2>/dev/null
export TOLVAREN_SIGN_ARCHIVE=$work/archive.zip
mapfile -t ms < <(python3 "$here/alternate.py" --rounds 3 --warmup 1 \
  "openssl pkeyutl -sign -rawin -inkey $work/ed25519.pem -in $work/archive.zip -out $work/archive.sig" \
  "$bench/tolvaren_direct_bench --benchmark_filter=^SignArchive --benchmark_min_time=0")
unset TOLVAREN_SIGN_ARCHIVE
read -r openssl_wall openssl_cpu <<< "${ms[0]}"
read -r app_wall app_cpu <<< "${ms[1]}"
per_mb() { python3 -c "import sys; print(f'{float(sys.argv[1]) / 200:.2f}')" "$1"; }
r=$(ratio "$app_wall" "$openssl_wall")
echo "   openssl $(per_mb "$openssl_wall") ms/MB ($openssl_wall ms, $openssl_cpu ms CPU)," \
  "Tolvaren $(per_mb "$app_wall") ms/MB ($app_wall ms, $app_cpu ms CPU): ${r}× openssl's time"
summary+=("update signing, 200 MB|$(per_mb "$app_wall") ms/MB, ${r}× openssl pkeyutl|time per MB beside openssl")
rm -f "$work/archive.zip"

echo "== site build: 10 locales, 100 posts, 50 documentation pages, beside Hugo on the same site (medians of $rounds alternating runs: wall, CPU)"
if ! command -v hugo >/dev/null && [ "$(id -u)" -eq 0 ] && apt-cache policy hugo 2>/dev/null | grep -q 'Candidate: [0-9]'; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends hugo >/dev/null 2>&1 || true
fi
if command -v hugo >/dev/null; then
  "$bench/tolvaren_site_bench" hugo-source "$work/hugo"
  mapfile -t ms < <(python3 "$here/alternate.py" --rounds "$rounds" \
    "hugo --quiet -s $work/hugo -d $work/hugo-out" "$bench/tolvaren_site_bench build $work/site")
  read -r hugo_wall hugo_cpu <<< "${ms[0]}"
  read -r app_wall app_cpu <<< "${ms[1]}"
  r=$(ratio "$app_wall" "$hugo_wall")
  c=$(ratio "$app_cpu" "$hugo_cpu")
  echo "   Hugo $hugo_wall ms ($hugo_cpu ms CPU), Tolvaren $app_wall ms ($app_cpu ms CPU): ${r}× Hugo's time, ${c}× its CPU (target ≤ 1×)"
  summary+=("site build, 10 locales + 150 pages|${r}× Hugo's time (CPU ${c}×)|≤ 1×")
else
  echo "   hugo is not installed: skipped"
fi

echo
echo "| work | measured | target |"
echo "|---|---|---|"
for row in "${summary[@]}"; do IFS='|' read -r a b c <<< "$row"; echo "| $a | $b | $c |"; done
