#!/usr/bin/env bash
# Measures the app beside its yardsticks, each comparison in one run on the
# same data and, where whole processes are compared, alternated round by round
# (bench/alternate.py: medians of wall and CPU time, so a machine that gets
# busier meanwhile weighs on both sides alike), and prints the ratios (see
# docs/architecture.md, "Performance"):
#   start-up       the app with 500 drafts and 90 days of cached sales to its first painted
#                  and flushed main window (the home dashboard), beside minimal_window.cpp
#                  (offscreen and on an X server); both processes end right after that
#                  frame (QuitAfterFirstPaint), so neither's teardown nor work queued behind
#                  the frame counts
#   memory         the app's resident memory at idle, on the dashboard and with the metadata
#                  editor open on the 500 drafts, beside the minimal window's (idle_memory.py)
#   sales reports  30 gzip daily reports of 5,000 rows decoded and totalled, beside
#                  sales_totals.py run by Debian's /usr/bin/python3 (gzip + csv)
#   token          one App Store Connect token (ES256 JWT) beside one signature as
#                  `openssl speed ecdsap256` makes it, in one process, batch by batch in turn
#   rank history   the research screen's read of 200 keywords with a year of daily
#                  snapshots (the first after launch and later ones), beside sqlite3 running
#                  the same 200 queries (the app's SQL text), whose plan must use no
#                  temporary B-tree
#   rank import    10,000 snapshots of 200 keywords stored and the newest 14 of each read,
#                  beside sqlite3 importing the same rows (.import) into the store's table
#                  and running the same queries; each side less its own empty start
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

# A session bus of its own (the keyring is asked for once the window has painted) and an X server.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- bash "$0" "$@"
fi
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
# Debian's own interpreter, whatever else is first on PATH: the yardstick is the one the system ships.
python=/usr/bin/python3
for tool in $python openssl sqlite3; do
  command -v "$tool" >/dev/null || { echo "compare.sh needs $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench=$build/bench
ratio() { $python -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
summary=()
echo "== machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

echo "== data: 500 drafts, 90 days of cached sales, 200 keywords × 365 days of ranks, 30 daily sales reports of 5,000 rows"
mkdir -p "$work/data/Tolvaren" "$work/config/Tolvaren" "$work/cache"
"$bench/tolvaren_bench_fixture" drafts "$work/data/Tolvaren/Tolvaren.sqlite" 500
"$bench/tolvaren_bench_fixture" sales-cache "$work/config/Tolvaren/defaults.json" 90
"$bench/tolvaren_bench_fixture" ranks "$work/ranks.sqlite" 200 365
"$bench/tolvaren_bench_fixture" sales "$work/sales" 30 5000

# Wall time is what a user waits for; CPU time (user + system, every thread) stays meaningful on a busy machine.
echo "== start-up to the first painted window (medians of $rounds alternating runs: wall, CPU)"
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
for platform in offscreen xcb; do
  if [ "$platform" = xcb ] && [ -z "${DISPLAY:-}" ]; then echo "   xcb: no X server, skipped"; continue; fi
  mapfile -t ms < <(TOLVAREN_EXIT_AFTER_FIRST_PAINT=1 QT_QPA_PLATFORM=$platform $python "$here/alternate.py" --rounds "$rounds" \
    "$bench/tolvaren_bench_minimal_window" "$build/tolvaren")
  read -r minimal_wall minimal_cpu <<< "${ms[0]}"
  read -r app_wall app_cpu <<< "${ms[1]}"
  r=$(ratio "$app_wall" "$minimal_wall")
  c=$(ratio "$app_cpu" "$minimal_cpu")
  goal="≤ 1.5× both"
  [ "$platform" = xcb ] && goal="≤ 1.3× wall, ≤ 1.5× CPU"
  echo "   $platform: minimal $minimal_wall ms ($minimal_cpu ms CPU), Tolvaren $app_wall ms ($app_cpu ms CPU):" \
    "${r}× wall, ${c}× CPU (goal $goal)"
  summary+=("cold start to first paint, 500 drafts ($platform)|${r}× the minimal window (wall), ${c}× (CPU)|$goal")
done
# The dashboard's own first frame, signed in, with App Store Connect never answering.
dash_ms=$("$bench/tolvaren_dashboard_bench" --benchmark_filter='^DashboardFirstPaint$' --benchmark_format=json |
  $python -c "import json,sys; b=json.load(sys.stdin)['benchmarks'][0]; print(f\"{b['real_time'] * {'ns':1e-6,'us':1e-3,'ms':1}[b['time_unit']]:.1f}\")")
echo "   dashboard first frame (signed in, 500 projects, a year of ranks, 90 days of sales, network silent): $dash_ms ms"
libraries=$(ldd "$build/tolvaren" | wc -l)
echo "   shared libraries: Tolvaren $libraries, minimal $(ldd "$bench/tolvaren_bench_minimal_window" | wc -l)"
if heavy=$(ldd "$build/tolvaren" | grep -oE 'lib(Qt6Charts|opencv_[a-z]+|tesseract)[^ ]*' | sort -u | tr '\n' ' ') && [ -n "$heavy" ]; then
  echo "   $heavy linked into the program: these stay behind LazyLibrary"; exit 1
fi

echo "== memory at idle, offscreen (medians of 5 alternating runs: resident set, and proportional set beside it)"
mapfile -t mib < <(QT_QPA_PLATFORM=offscreen $python "$here/idle_memory.py" --rounds 5 "$bench/tolvaren_bench_minimal_window" \
  "$build/tolvaren" "TOLVAREN_START_TOOL=metadataEditor $build/tolvaren")
read -r minimal_rss minimal_pss <<< "${mib[0]}"
read -r home_rss home_pss <<< "${mib[1]}"
read -r editor_rss editor_pss <<< "${mib[2]}"
r=$(ratio "$home_rss" "$minimal_rss")
e=$(ratio "$editor_rss" "$minimal_rss")
echo "   minimal window $minimal_rss MiB (Pss $minimal_pss), Tolvaren's main window $home_rss MiB (Pss $home_pss): ${r}× (goal ≤ 1.5×)"
echo "   the metadata editor open on 500 drafts $editor_rss MiB (Pss $editor_pss): ${e}× the minimal window (goal ≤ 2×)"
summary+=("idle resident memory, main window|${r}× the minimal window ($home_rss against $minimal_rss MiB)|≤ 1.5×")
summary+=("the metadata editor open on 500 drafts|${e}× ($editor_rss MiB)|≤ 2×")

echo "== sales reports: decode and total 30 days (medians of $rounds alternating runs: wall, CPU; same sums checked)"
files=$(ls "$work"/sales/*.gz | tr '\n' ' ')
mapfile -t ms < <($python "$here/alternate.py" --rounds "$rounds" --same-output \
  "$python $here/sales_totals.py $files" "$bench/tolvaren_bench_sales_totals $files")
read -r python_wall python_cpu <<< "${ms[0]}"
read -r app_wall app_cpu <<< "${ms[1]}"
r=$(ratio "$python_wall" "$app_wall")
c=$(ratio "$python_cpu" "$app_cpu")
echo "   $python $python_wall ms ($python_cpu ms CPU), Tolvaren $app_wall ms ($app_cpu ms CPU): ${r}× faster, ${c}× less CPU" \
  "(goal ≥ 20× wall and ≥ 10× CPU)"
summary+=("30 daily sales reports × 5,000 rows, whole process|${r}× faster than $python (CPU: ${c}×)|≥ 20× wall and ≥ 10× CPU")

echo "== token: one ES256 JWT beside one openssl ecdsap256 signature (thread CPU time, eight of each in turn)"
read -r jwt_us sign_us r < <("$bench/tolvaren_connect_bench" --benchmark_filter='^TokenBesideOpensslSignature' --benchmark_format=json |
  $python -c "import json,sys; b=json.load(sys.stdin)['benchmarks'][0]; print(f\"{b['token_us']:.1f} {b['openssl_us']:.1f} {b['ratio']:.2f}\")")
echo "   openssl $sign_us µs a signature, Tolvaren $jwt_us µs a token: ${r}×"
summary+=("token|${r}× one openssl signature ($jwt_us against $sign_us µs, CPU)|met before: 1.03–1.26×")

echo "== rank history: 200 keywords, a year of daily snapshots"
declare -A rank
while read -r key value; do rank[$key]=$value; done < <("$bench/tolvaren_bench_fixture" rank-history "$work/ranks.sqlite")
# The app's statement, as ObjectStore::select writes it for KeywordRankSnapshot::latest.
latest_sql() {
  echo "SELECT \"id\", \"term\", \"country\", \"bundleID\", \"position\", \"totalResults\", \"capturedAt\" FROM \"KeywordRankSnapshot\"" \
    "WHERE \"term\" = '$1' AND \"country\" = 'us' AND \"bundleID\" = 'com.me.app' ORDER BY \"capturedAt\" DESC, rowid DESC LIMIT 14;"
}
plan=$(sqlite3 "$work/ranks.sqlite" "EXPLAIN QUERY PLAN $(latest_sql 'keyword 0')")
echo "   plan: $(echo "$plan" | tr -s ' \n' ' ')"
if grep -q "TEMP B-TREE" <<< "$plan"; then echo "   the history query sorts in a temporary B-tree: the index no longer serves its order"; exit 1; fi
{
  echo ".timer on"
  for k in $(seq 0 199); do latest_sql "keyword $k"; done
} > "$work/latest.sql"
sqlite_ms=$(sqlite3 "$work/ranks.sqlite" < "$work/latest.sql" | awk '/^Run Time/ {s += $4} END {printf "%.3f", s * 1000}')
echo "   ${rank[rows]} rows: the first read after launch ${rank[first_ms]} ms, later reads ${rank[later_ms]} ms, on the reader's" \
  "thread (UI thread ${rank[ui_thread_ms]} ms at most); sqlite3 running the same 200 queries ${sqlite_ms} ms;" \
  "the whole table scanned per keyword ${rank[whole_table_ms]} ms"
summary+=("rank history, first read after launch|${rank[first_ms]} ms (later reads ${rank[later_ms]} ms; sqlite3 ${sqlite_ms} ms), UI thread ${rank[ui_thread_ms]} ms|< 10 ms every read, off the UI thread")

echo "== rank import: 10,000 snapshots of 200 keywords, then the newest 14 of each (medians of $rounds alternating runs, each side less its empty start)"
"$bench/tolvaren_bench_fixture" rank-import "$work/import.sqlite" "$work/ranks.tsv"
# The store's journal settings and its own table and index for the snapshots.
{
  echo "PRAGMA journal_mode = WAL;"
  echo "PRAGMA synchronous = NORMAL;"
  sqlite3 "$work/import.sqlite" ".schema KeywordRankSnapshot"
} > "$work/schema.sql"
{
  cat "$work/schema.sql"
  echo ".mode tabs"
  echo ".import $work/ranks.tsv KeywordRankSnapshot"   # one transaction, as the store's insert
  for k in $(seq 0 199); do latest_sql "keyword $k"; done
} > "$work/import.sql"
for side in base import; do
  script=$work/schema.sql
  [ "$side" = import ] && script=$work/import.sql
  printf '#!/bin/sh\nrm -f %s %s-wal %s-shm\nexec sqlite3 -batch %s < %s > /dev/null\n' \
    "$work/sq.sqlite" "$work/sq.sqlite" "$work/sq.sqlite" "$work/sq.sqlite" "$script" > "$work/sqlite-$side.sh"
  chmod +x "$work/sqlite-$side.sh"
done
mapfile -t ms < <($python "$here/alternate.py" --rounds "$rounds" "$work/sqlite-base.sh" "$work/sqlite-import.sh" \
  "$bench/tolvaren_bench_fixture rank-import $work/ours.sqlite" "$bench/tolvaren_bench_fixture rank-import $work/ours.sqlite $work/ranks.tsv")
read -r sb_wall sb_cpu <<< "${ms[0]}"
read -r si_wall si_cpu <<< "${ms[1]}"
read -r ob_wall ob_cpu <<< "${ms[2]}"
read -r oi_wall oi_cpu <<< "${ms[3]}"
minus() { $python -c "import sys; print(f'{float(sys.argv[1]) - float(sys.argv[2]):.2f}')" "$1" "$2"; }
sqlite_wall=$(minus "$si_wall" "$sb_wall"); sqlite_cpu=$(minus "$si_cpu" "$sb_cpu")
ours_wall=$(minus "$oi_wall" "$ob_wall"); ours_cpu=$(minus "$oi_cpu" "$ob_cpu")
r=$(ratio "$ours_wall" "$sqlite_wall")
c=$(ratio "$ours_cpu" "$sqlite_cpu")
echo "   sqlite3 $sqlite_wall ms ($sqlite_cpu ms CPU), Tolvaren $ours_wall ms ($ours_cpu ms CPU): ${r}× wall, ${c}× CPU (goal ≤ 1.0×)"
summary+=("10k rank snapshots + latest 14 for 200 keywords|${r}× sqlite3's .import (wall), ${c}× (CPU)|≤ 1.0×")

echo "== editor: one saved field"
mapfile -t us < <("$bench/tolvaren_listing_bench" --benchmark_filter='^SaveOneFieldInTheEditor' --benchmark_format=json |
  $python -c "import json,sys; [print(b['real_time'] * {'ns':1e-3,'us':1,'ms':1e3}[b['time_unit']]) for b in json.load(sys.stdin)['benchmarks']]")
printf "   50 drafts %.0f µs, 500 drafts %.0f µs\n" "${us[0]}" "${us[1]}"
summary+=("editor save, 500 drafts|$(printf '%.2f' "$($python -c "print(${us[1]}/1000)")") ms (50 drafts: $(printf '%.2f' "$($python -c "print(${us[0]}/1000)")") ms)|< 2 ms")

echo "== update signing: one Ed25519 signature over a 200 MB archive (medians of 3 alternating runs: wall, CPU)"
head -c 200M /dev/urandom > "$work/archive.zip"
openssl genpkey -algorithm ed25519 -out "$work/ed25519.pem" 2>/dev/null
export TOLVAREN_SIGN_ARCHIVE=$work/archive.zip
mapfile -t ms < <($python "$here/alternate.py" --rounds 3 --warmup 1 \
  "openssl pkeyutl -sign -rawin -inkey $work/ed25519.pem -in $work/archive.zip -out $work/archive.sig" \
  "$bench/tolvaren_direct_bench --benchmark_filter=^SignArchive --benchmark_min_time=0")
unset TOLVAREN_SIGN_ARCHIVE
read -r openssl_wall openssl_cpu <<< "${ms[0]}"
read -r app_wall app_cpu <<< "${ms[1]}"
per_mb() { $python -c "import sys; print(f'{float(sys.argv[1]) / 200:.2f}')" "$1"; }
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
  mapfile -t ms < <($python "$here/alternate.py" --rounds "$rounds" \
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
echo "== machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "| work | measured | target |"
echo "|---|---|---|"
for row in "${summary[@]}"; do IFS='|' read -r a b c <<< "$row"; echo "| $a | $b | $c |"; done
