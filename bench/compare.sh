#!/usr/bin/env bash
# Measures the app beside its yardsticks, each comparison in one run on the
# same data and, where whole processes are compared, alternated round by round
# (bench/alternate.py: medians of wall and CPU time, so a machine that gets
# busier meanwhile weighs on both sides alike), and prints each figure beside
# its goal with the verdict, "PASS" or "FAIL" (with the figures that miss),
# decided here from the goals below, and closes with one PASS or FAIL line per
# goal (see docs/decisions/performance.md):
#   start-up       the app with 500 drafts and a 90-day sales cache of an account that isn't the
#                  saved one (so no start shows cached sales) to its first painted and flushed
#                  main window (Home: the Welcome page without credentials, and signed in with a
#                  saved key in an unlocked keyring), beside minimal_window.cpp, an empty
#                  1200 × 780 QMainWindow (offscreen and on an X server); both processes end right
#                  after that frame (QuitAfterFirstPaint), so neither's teardown nor work queued
#                  behind the frame counts; wall and CPU time. The start with a saved key is also
#                  paired with the start without one, round by round: what the key costs
#   memory         the app's memory at idle, on the dashboard and with the metadata editor open
#                  on the 500 drafts, beside the same empty window's (idle_memory.py): resident
#                  set and proportional set (Pss), both judged
#   sales reports  30 gzip daily reports of 5,000 rows decoded and totalled, beside
#                  sales_totals.py run by Debian's /usr/bin/python3 (gzip + csv); wall and CPU,
#                  both pinned to the same one core, as the yardstick runs on one
#   token          one App Store Connect token (ES256 JWT) beside one signature as
#                  `openssl speed ecdsap256` makes it, in one process, batch by batch in turn
#   rank history   the research screen's read of 100 keywords with a year of daily
#                  snapshots (the first after launch, in several launches, and later ones),
#                  beside sqlite3 running the same 100 queries (the app's SQL text), whose plan
#                  must use no temporary B-tree
#   rank import    10,000 snapshots of 200 keywords stored and the newest 14 of each read,
#                  beside sqlite3 importing the same rows (.import) into the store's table
#                  and running the same queries; each side less its own empty start of the
#                  same round, and the ratio taken round by round
#   editor         one saved field with 50, 500, 5,000 and 50,000 drafts: the mean and the slowest save
#   store beside   the editor's saves on the UI thread (one field every 5 ms) while a reader reads rank
#                  histories without pause and a second connection (openBeside, as the rank pass) writes
#                  2,000 snapshots every second, every 100 ms and without pause: the slowest save, the
#                  largest the store's log grew, and its size 3 s after the writers stopped
#   editor beside  the editor's save (through its screen model) at 50,000 drafts, 1 ms between saves,
#                  while a second connection writes 2,000 snapshots every second, every 100 ms and
#                  without pause: the mean save and the slowest
#   update signing one Ed25519 signature over a 200 MB archive, beside
#                  `openssl pkeyutl -sign -rawin` of the same file
#   studio         one 1290 × 2796 store screenshot rendered and written as an 8-bit RGB PNG,
#                  beside ImageMagick's convert composing the same layers into the same kind of
#                  PNG (bench/studio_vs_imagemagick.sh)
#   site build     10 locales with 100 blog posts and 50 documentation pages, and 4 and 16
#                  times the posts and pages, beside Hugo building the same site
#                  (site_bench.cpp writes both); both must write the same number of pages.
#                  Debian's hugo is installed here when missing and available
#   scrolling      one wheel step and its frame over the Reviews list with 2,000 and 10,000
#                  reviews and over TestFlight's tester list with 400 and 2,000 testers
#                  (reviews_bench.cpp, launch_bench.cpp), on the UI thread: the mean and the
#                  slowest step
#   openings       opening Keyword Research (600 and 2,000 keywords) and Home's first frame,
#                  each opening in a process of its own (nothing warmed by an earlier one):
#                  the median and the slowest of five
#   typing         one keystroke in Screenshot Studio's headline box (a 1290 × 2796 screenshot,
#                  each canvas preset), Promo Graphics' headline box (each preset), Icon Lab's
#                  concept box, Search Preview's search term and the metadata editor's fields,
#                  until the preview or the field's counter has painted it: the UI thread's CPU
#                  time and the wall time, the mean and the slowest key (studio_typing_bench.cpp,
#                  listing_typing_bench.cpp)
# Usage: bash bench/compare.sh [build folder]
set -euo pipefail

# The goals, one constant each: every verdict below is decided from these.
goal_start_offscreen_wall=1.5   # ≤, the app's time to its first frame against the empty window's
goal_start_offscreen_cpu=1.5    # ≤
goal_start_xcb_wall=1.3         # ≤, the same on an X server
goal_start_xcb_cpu=1.5          # ≤
goal_memory_home=1.5            # ≤, memory at idle against the empty window's: resident set and proportional set (Pss) each
goal_memory_editor=2            # ≤, the same with the metadata editor open on 500 drafts
goal_reports_wall=20            # ≥, how many times faster than Debian's python3
goal_reports_cpu=10             # ≥, how many times less CPU
goal_token=1.15                 # ≤, one token's CPU time against one openssl signature's
goal_rank_keywords=100          # the history read's size: saved keywords, each with a year of daily snapshots
goal_rank_read_ms=5             # <, every read of that history (the first after launch too), off the UI thread
goal_rank_import=1.0            # ≤, wall and CPU against sqlite3's .import
goal_editor_drafts=5000         # the store's size for the editor's goal
goal_editor_ms=2                # <, one saved field at that size: the mean and the slowest save
goal_editor_large_drafts=50000  # a far larger store, judged the same way: the mean and the slowest save
goal_beside_save_ms=8           # <, the slowest UI-thread save beside a reader and a second writer
goal_beside_log_mb=20           # ≤, the largest the store's log grows meanwhile
goal_beside_after_kb=4.2        # ≤, the log once the writers stopped: emptied (its header and one page)
goal_editor_beside_drafts=50000 # the store's size for the editor's save beside a second writer, 1 ms between saves
goal_editor_beside_mean_ms=0.1  # <, the mean save there
goal_editor_beside_max_ms=8     # ≤, the slowest save there
goal_studio=0.1                 # ≤, ImageMagick's time for the same screenshot
goal_site=0.25                  # ≤, Hugo's time for the same site, at each size
goal_scroll_ms=16               # ≤, one wheel step over a long list and its frame, at every length: the mean and the slowest step
goal_typing_ui_ms=8             # ≤, one keystroke in a live screen: the UI thread's CPU time until it shows it (the slowest key, and so the mean)
goal_typing_shown_ms=16         # ≤, the wall time from the key until the preview (or counter) shows it (the slowest key, and so the mean)
goal_keyword_block_ms=16        # ≤, the longest UI-thread block opening Keyword Research or ending a rank refresh (median and slowest)
openings=${OPENINGS:-5}         # processes per opening: each opens the screen once, fresh

build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
rounds=${ROUNDS:-20}

# A session bus of its own (the keyring is asked for once the window has painted) and an X server,
# numbered away from the :99 that xvfb-run -a gives the test suites running beside it, and kept
# from resetting when its last client leaves (a program started during a reset can't connect).
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- bash "$0" "$@"
fi
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -n $((500 + RANDOM % 400)) -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
fi
# Debian's own interpreter, whatever else is first on PATH: the yardstick is the one the system ships.
python=/usr/bin/python3
for tool in $python openssl sqlite3; do
  command -v "$tool" >/dev/null || { echo "compare.sh needs $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
keyring_pid=""
trap '[ -z "$keyring_pid" ] || kill "$keyring_pid" 2>/dev/null; rm -rf "$work"' EXIT
bench=$build/bench
# Three decimals: the verdicts are decided on the figures as printed.
ratio() { $python -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.3f}')" "$1" "$2"; }
# judge LABEL FIGURE OP GOAL UNIT [LABEL FIGURE OP GOAL UNIT ...]: "PASS" when every figure
# meets its goal (OP is <=, < or >=), else "FAIL" with each figure that misses.
judge() {
  $python - "$@" <<'PY'
import sys
args, missed = sys.argv[1:], []
signs = {"<=": "≤", "<": "<", ">=": "≥"}
for i in range(0, len(args), 5):
    label, figure, op, goal, unit = args[i:i + 5]
    f, g = float(figure), float(goal)
    if not {"<=": f <= g, "<": f < g, ">=": f >= g}[op]:
        missed.append(f"{label}{figure}{unit} against {signs[op]} {goal}{unit}".strip())
print("PASS" if not missed else "FAIL: " + "; ".join(missed))
PY
}
# round_ratios FILE YARDSTICK SIDE: the lowest and highest of the rounds' ratios of SIDE against
# YARDSTICK (commands counted from 0 in an alternate.py --rounds-file), "wall_low wall_high cpu_low cpu_high".
round_ratios() {
  $python - "$@" <<'PY'
import sys
path, a, b = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
wall, cpu = [], []
for line in open(path):
    v = list(map(float, line.split()))
    wall.append(v[2 * b] / v[2 * a])
    if v[2 * a + 1] > 0:
        cpu.append(v[2 * b + 1] / v[2 * a + 1])
print(f"{min(wall):.3f} {max(wall):.3f} {min(cpu):.3f} {max(cpu):.3f}")
PY
}
# straddles NAME LOW HIGH OP GOAL UNIT: a note for the verdict when the rounds (LOW to HIGH) fall on
# both sides of the goal (OP is <=, < or >=, as for judge).
straddles() {
  if $python -c "
import sys
l, h, g = map(float, sys.argv[2:])
met = {'<=': lambda f: f <= g, '<': lambda f: f < g, '>=': lambda f: f >= g}[sys.argv[1]]
sys.exit(0 if met(l) != met(h) else 1)" "$4" "$2" "$3" "$5"; then
    echo " ($1: rounds on both sides of the goal, $2–$3$6)"
  fi
}
# openings PROGRAM NAME...: each benchmark NAME (a whole name, as --benchmark_list_tests gives it)
# run in $openings processes of its own, one after another, so no opening is warmed by an earlier
# one in the same process (--benchmark_min_time=0: one iteration, unless the benchmark fixes its
# count); then one "name|median|slowest|…" line per NAME: for each of the counters real_ms,
# longest_block_ms and warm_up_block_ms (the latter two when the benchmark reports them), the
# median and the slowest of the processes.
openings() {
  local program=$1 name i
  shift
  mkdir -p "$work/openings"
  rm -f "$work/openings"/*.json
  for name in "$@"; do
    for ((i = 0; i < openings; i++)); do
      "$program" --benchmark_filter="^${name}\$" --benchmark_min_time=0 --benchmark_format=json \
        > "$work/openings/$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '_')-$i.json" 2>/dev/null || true
    done
  done
  $python - "$work/openings" <<'PY'
import glob, json, os, statistics, sys
found = {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    try:
        runs = json.load(open(path))["benchmarks"]
    except (ValueError, KeyError):
        continue   # a process that failed gives no figure
    for b in runs:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = "/".join(p for p in b["name"].split("/") if not p.startswith(("iterations", "manual", "min_time")))
        figures = found.setdefault(name, {"real_ms": [], "longest_block_ms": [], "warm_up_block_ms": [], "longest_block_cpu_ms": []})
        figures["real_ms"].append(b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b["time_unit"]])
        for key in ("longest_block_ms", "warm_up_block_ms", "longest_block_cpu_ms"):
            if key in b:
                figures[key].append(b[key])
for name, figures in found.items():
    cells = [name, str(len(figures["real_ms"]))]
    for key in ("real_ms", "longest_block_ms", "warm_up_block_ms", "longest_block_cpu_ms"):
        values = figures[key]
        cells += [f"{statistics.median(values):.1f}", f"{max(values):.1f}"] if values else ["", ""]
    print("|".join(cells))
PY
}
summary=()
# row WORK MEASURED GOAL VERDICT: a line of the closing table.
row() { summary+=("$1|$2|$3|$4"); }
cores=$(nproc)
echo "== machine: $cores processors for this run (of $(nproc --all)), load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

echo "== data: 500 drafts, a 90-day sales cache of another account than the saved one, $goal_rank_keywords keywords × 365 days of ranks, 30 daily sales reports of 5,000 rows"
mkdir -p "$work/data/Tolvaren" "$work/config/Tolvaren" "$work/cache"
"$bench/tolvaren_bench_fixture" drafts "$work/data/Tolvaren/Tolvaren.sqlite" 500
"$bench/tolvaren_bench_fixture" sales-cache "$work/config/Tolvaren/defaults.json" 90
"$bench/tolvaren_bench_fixture" ranks "$work/ranks.sqlite" "$goal_rank_keywords" 365
"$bench/tolvaren_bench_fixture" sales "$work/sales" 30 5000

# Wall time is what a user waits for; CPU time (user + system, every thread) stays meaningful on a busy machine.
echo "== start-up to the first painted window, beside an empty 1200 × 780 QMainWindow (medians of $rounds alternating runs: wall, CPU; lowest–highest of the rounds' ratios)"
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
# Beside the run without credentials, one with a saved key as a signed-in user has it: the
# identifiers in a copy of the configuration, the private key in an unlocked keyring on this
# run's own bus (gnome-keyring's Secret Service, as the tests use it).
keyed_config=""
if command -v gnome-keyring-daemon >/dev/null && command -v dbus-send >/dev/null && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  export XDG_RUNTIME_DIR=$work/run
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  gnome-keyring-daemon --foreground --unlock --components=secrets <<< "tolvaren-bench" >/dev/null 2>&1 &
  keyring_pid=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets \
      2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
  cp -r "$work/config" "$work/config-key"
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/AuthKey.p8" 2>/dev/null
  if "$bench/tolvaren_bench_fixture" credentials "$work/config-key/Tolvaren/defaults.json" "$work/AuthKey.p8"; then
    keyed_config=$work/config-key
  fi
fi
unkeyed="the Welcome page, no credentials saved"
keyed="Home signed in: a saved key in an unlocked keyring, read after the frame"
# What the starts find: the cached sales are another account's, so neither start shows them.
start_data="500 drafts, another account's cached sales"
key_pair="cold start with a saved key beside the start without one, $start_data"
key_pair_goal="none: what the saved key adds, round by round"
for platform in offscreen xcb; do
  if [ "$platform" = xcb ]; then goal_wall=$goal_start_xcb_wall goal_cpu=$goal_start_xcb_cpu; else
    goal_wall=$goal_start_offscreen_wall goal_cpu=$goal_start_offscreen_cpu; fi
  if [ "$platform" = xcb ] && [ -z "${DISPLAY:-}" ]; then
    echo "   xcb: no X server, not measured"
    for first in "$unkeyed" "$keyed"; do
      row "cold start to first paint ($first), $start_data ($platform), beside an empty window" "not measured (no X server)" \
        "≤ ${goal_wall}× wall, ≤ ${goal_cpu}× CPU" "not measured"
    done
    row "$key_pair ($platform)" "not measured (no X server)" "$key_pair_goal" "not measured"
    continue
  fi
  commands=("$bench/tolvaren_bench_minimal_window" "$build/tolvaren")
  [ -z "$keyed_config" ] || commands+=("XDG_CONFIG_HOME=$keyed_config $build/tolvaren")
  mapfile -t ms < <(TOLVAREN_EXIT_AFTER_FIRST_PAINT=1 QT_QPA_PLATFORM=$platform $python "$here/alternate.py" --rounds "$rounds" \
    --rounds-file "$work/start-$platform.txt" "${commands[@]}")
  read -r minimal_wall minimal_cpu <<< "${ms[0]}"
  echo "   $platform: empty window $minimal_wall ms ($minimal_cpu ms CPU)"
  for side in 1 2; do
    first=$unkeyed
    if [ "$side" = 2 ]; then
      first=$keyed
      if [ -z "$keyed_config" ]; then
        echo "   $platform, $first: no keyring to save the key in (gnome-keyring-daemon, dbus-send): not measured"
        row "cold start to first paint ($first), $start_data ($platform), beside an empty window" \
          "not measured (no keyring)" "≤ ${goal_wall}× wall, ≤ ${goal_cpu}× CPU" "not measured"
        continue
      fi
    fi
    read -r app_wall app_cpu <<< "${ms[$side]}"
    r=$(ratio "$app_wall" "$minimal_wall")
    c=$(ratio "$app_cpu" "$minimal_cpu")
    read -r wall_low wall_high cpu_low cpu_high < <(round_ratios "$work/start-$platform.txt" 0 "$side")
    verdict=$(judge "wall " "$r" "<=" "$goal_wall" "×" "CPU " "$c" "<=" "$goal_cpu" "×")
    verdict+=$(straddles "wall" "$wall_low" "$wall_high" "<=" "$goal_wall" "×")$(straddles "CPU" "$cpu_low" "$cpu_high" "<=" "$goal_cpu" "×")
    echo "   $platform, first frame $first: Tolvaren $app_wall ms ($app_cpu ms CPU): ${r}× wall ($wall_low–$wall_high)," \
      "${c}× CPU ($cpu_low–$cpu_high) (goal ≤ ${goal_wall}× wall, ≤ ${goal_cpu}× CPU): $verdict"
    row "cold start to first paint ($first), $start_data ($platform), beside an empty window" \
      "${r}× wall ($wall_low–$wall_high), ${c}× CPU ($cpu_low–$cpu_high) ($app_wall against $minimal_wall ms; $app_cpu against $minimal_cpu ms CPU)" \
      "≤ ${goal_wall}× wall, ≤ ${goal_cpu}× CPU" "$verdict"
  done
  # The two starts of the app side by side, in the same rounds: what reading a saved key adds.
  if [ -z "$keyed_config" ]; then
    row "$key_pair ($platform)" "not measured (no keyring)" "$key_pair_goal" "not measured"
    continue
  fi
  read -r plain_wall plain_cpu <<< "${ms[1]}"
  read -r key_wall key_cpu <<< "${ms[2]}"
  r=$(ratio "$key_wall" "$plain_wall")
  c=$(ratio "$key_cpu" "$plain_cpu")
  read -r wall_low wall_high cpu_low cpu_high < <(round_ratios "$work/start-$platform.txt" 1 2)
  echo "   $platform, the start with a saved key beside the start without one: ${r}× wall ($wall_low–$wall_high), ${c}× CPU ($cpu_low–$cpu_high)" \
    "($key_wall against $plain_wall ms; $key_cpu against $plain_cpu ms CPU)"
  row "$key_pair ($platform)" \
    "${r}× wall ($wall_low–$wall_high), ${c}× CPU ($cpu_low–$cpu_high) ($key_wall against $plain_wall ms; $key_cpu against $plain_cpu ms CPU)" \
    "$key_pair_goal" "—"
done
# The dashboard's own first frame, signed in, with App Store Connect never answering: each in a fresh process.
IFS='|' read -r _ dash_runs dash_ms dash_slowest _ < <(openings "$bench/tolvaren_dashboard_bench" DashboardFirstPaint) || true
echo "   dashboard first frame (signed in, 500 projects, a year of ranks, 90 days of sales of the signed-in account, network silent):" \
  "${dash_ms:-?} ms, the slowest ${dash_slowest:-?} ms (medians of ${dash_runs:-0} processes, one opening each)"
libraries=$(ldd "$build/tolvaren" | wc -l)
echo "   shared libraries: Tolvaren $libraries, minimal $(ldd "$bench/tolvaren_bench_minimal_window" | wc -l)"
if heavy=$(ldd "$build/tolvaren" | grep -oE 'lib(Qt6Charts|opencv_[a-z]+|tesseract)[^ ]*' | sort -u | tr '\n' ' ') && [ -n "$heavy" ]; then
  echo "   $heavy linked into the program: these stay behind LazyLibrary"; exit 1
fi

echo "== memory at idle, offscreen, beside the same empty window (medians of 5 alternating runs: resident set and proportional set, both judged)"
mapfile -t mib < <(QT_QPA_PLATFORM=offscreen $python "$here/idle_memory.py" --rounds 5 --rounds-file "$work/memory.txt" "$bench/tolvaren_bench_minimal_window" \
  "$build/tolvaren" "TOLVAREN_START_TOOL=metadataEditor $build/tolvaren")
read -r minimal_rss minimal_pss <<< "${mib[0]}"
read -r home_rss home_pss <<< "${mib[1]}"
read -r editor_rss editor_pss <<< "${mib[2]}"
r=$(ratio "$home_rss" "$minimal_rss"); rp=$(ratio "$home_pss" "$minimal_pss")
e=$(ratio "$editor_rss" "$minimal_rss"); ep=$(ratio "$editor_pss" "$minimal_pss")
read -r r_low r_high rp_low rp_high < <(round_ratios "$work/memory.txt" 0 1)
verdict=$(judge "resident " "$r" "<=" "$goal_memory_home" "×" "Pss " "$rp" "<=" "$goal_memory_home" "×")
verdict+=$(straddles "resident" "$r_low" "$r_high" "<=" "$goal_memory_home" "×")$(straddles "Pss" "$rp_low" "$rp_high" "<=" "$goal_memory_home" "×")
echo "   empty window $minimal_rss MiB (Pss $minimal_pss), Tolvaren's main window $home_rss MiB (Pss $home_pss):" \
  "${r}× resident ($r_low–$r_high), ${rp}× Pss ($rp_low–$rp_high) (goal ≤ ${goal_memory_home}× both): $verdict"
row "idle memory, main window, beside an empty window" \
  "${r}× resident ($r_low–$r_high), ${rp}× Pss ($rp_low–$rp_high) ($home_rss against $minimal_rss MiB; Pss $home_pss against $minimal_pss MiB)" \
  "≤ ${goal_memory_home}× both" "$verdict"
read -r e_low e_high ep_low ep_high < <(round_ratios "$work/memory.txt" 0 2)
verdict=$(judge "resident " "$e" "<=" "$goal_memory_editor" "×" "Pss " "$ep" "<=" "$goal_memory_editor" "×")
verdict+=$(straddles "resident" "$e_low" "$e_high" "<=" "$goal_memory_editor" "×")$(straddles "Pss" "$ep_low" "$ep_high" "<=" "$goal_memory_editor" "×")
echo "   the metadata editor open on 500 drafts $editor_rss MiB (Pss $editor_pss): ${e}× resident ($e_low–$e_high), ${ep}× Pss ($ep_low–$ep_high)" \
  "(goal ≤ ${goal_memory_editor}× both): $verdict"
row "the metadata editor open on 500 drafts, beside an empty window" \
  "${e}× resident ($e_low–$e_high), ${ep}× Pss ($ep_low–$ep_high) ($editor_rss MiB; Pss $editor_pss MiB)" \
  "≤ ${goal_memory_editor}× both" "$verdict"

echo "== sales reports: decode and total 30 days (medians of $rounds alternating runs: wall, CPU; same sums checked)"
files=$(ls "$work"/sales/*.gz | tr '\n' ' ')
# Both sides on one and the same core: the yardstick decodes on one, so threads of the app's side must not count.
report_core=$(taskset -pc $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
mapfile -t ms < <($python "$here/alternate.py" --rounds "$rounds" --same-output --rounds-file "$work/reports.txt" \
  "taskset -c $report_core $python $here/sales_totals.py $files" "taskset -c $report_core $bench/tolvaren_bench_sales_totals $files")
read -r python_wall python_cpu <<< "${ms[0]}"
read -r app_wall app_cpu <<< "${ms[1]}"
r=$(ratio "$python_wall" "$app_wall")
c=$(ratio "$python_cpu" "$app_cpu")
read -r wall_low wall_high cpu_low cpu_high < <(round_ratios "$work/reports.txt" 1 0)
verdict=$(judge "wall " "$r" ">=" "$goal_reports_wall" "×" "CPU " "$c" ">=" "$goal_reports_cpu" "×")
verdict+=$(straddles "wall" "$wall_low" "$wall_high" ">=" "$goal_reports_wall" "×")$(straddles "CPU" "$cpu_low" "$cpu_high" ">=" "$goal_reports_cpu" "×")
echo "   $python $python_wall ms ($python_cpu ms CPU), Tolvaren $app_wall ms ($app_cpu ms CPU), both on core $report_core:" \
  "${r}× faster ($wall_low–$wall_high), ${c}× less CPU ($cpu_low–$cpu_high) (goal ≥ ${goal_reports_wall}× wall and ≥ ${goal_reports_cpu}× CPU): $verdict"
row "30 daily sales reports × 5,000 rows, whole process, beside $python" \
  "${r}× faster ($wall_low–$wall_high; wall, one core), ${c}× less CPU ($cpu_low–$cpu_high) ($app_wall against $python_wall ms; $app_cpu against $python_cpu ms CPU)" \
  "≥ ${goal_reports_wall}× wall, ≥ ${goal_reports_cpu}× CPU" "$verdict"

echo "== token: one ES256 JWT beside one openssl ecdsap256 signature (thread CPU time, eight of each in turn; medians of 5 runs, lowest–highest)"
read -r jwt_us sign_us r r_low r_high < <("$bench/tolvaren_connect_bench" --benchmark_filter='^TokenBesideOpensslSignature' \
  --benchmark_repetitions=5 --benchmark_format=json | $python -c "
import json, statistics, sys
runs = [b for b in json.load(sys.stdin)['benchmarks'] if b.get('run_type') == 'iteration']
m = lambda key: statistics.median(b[key] for b in runs)
ratios = [b['ratio'] for b in runs]
print(f\"{m('token_us'):.1f} {m('openssl_us'):.1f} {statistics.median(ratios):.3f} {min(ratios):.3f} {max(ratios):.3f}\")")
verdict=$(judge "" "$r" "<=" "$goal_token" "×")$(straddles "runs" "$r_low" "$r_high" "<=" "$goal_token" "×")
echo "   openssl $sign_us µs a signature, Tolvaren $jwt_us µs a token: ${r}× ($r_low–$r_high) (goal ≤ ${goal_token}×): $verdict"
row "one token beside one openssl signature (CPU, in turn)" "${r}× ($r_low–$r_high; $jwt_us against $sign_us µs)" "≤ ${goal_token}×" "$verdict"

echo "== rank history: $goal_rank_keywords keywords, a year of daily snapshots (medians of 9 launches, 10 later reads in each)"
launches=9
for ((i = 0; i < launches; i++)); do "$bench/tolvaren_bench_fixture" rank-history "$work/ranks.sqlite"; done > "$work/rank-history.txt"
declare -A rank
while read -r key value; do rank[$key]=$value; done < <($python - "$work/rank-history.txt" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    key, value = line.split()
    values.setdefault(key, []).append(float(value))
for key, found in values.items():
    if key == "rows":
        print(key, f"{int(found[0]):,}")
    else:
        print(key, f"{max(found):.2f}" if key == "ui_thread_ms" else f"{statistics.median(found):.2f}")
print("first_slowest_ms", f"{max(values['first_ms']):.2f}")
print("first_fastest_ms", f"{min(values['first_ms']):.2f}")
print("later_range", f"{min(values['later_ms']):.2f}–{max(values['later_ms']):.2f}")
PY
)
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
  for ((k = 0; k < goal_rank_keywords; k++)); do latest_sql "keyword $k"; done
} > "$work/latest.sql"
sqlite_ms=$(sqlite3 "$work/ranks.sqlite" < "$work/latest.sql" | awk '/^Run Time/ {s += $4} END {printf "%.1f", s * 1000}')
verdict=$(judge "first read " "${rank[first_ms]}" "<" "$goal_rank_read_ms" " ms" "slowest first read " "${rank[first_slowest_ms]}" "<" "$goal_rank_read_ms" " ms" \
  "later reads " "${rank[later_ms]}" "<" "$goal_rank_read_ms" " ms")
verdict+=$(straddles "first read" "${rank[first_fastest_ms]}" "${rank[first_slowest_ms]}" "<" "$goal_rank_read_ms" " ms")
echo "   ${rank[rows]} rows: the first read after launch ${rank[first_ms]} ms (${rank[first_fastest_ms]}–${rank[first_slowest_ms]} over $launches launches)," \
  "later reads ${rank[later_ms]} ms (medians of the launches ${rank[later_range]}), on the reader's thread (UI thread ${rank[ui_thread_ms]} ms at most); sqlite3 running the" \
  "same $goal_rank_keywords queries ${sqlite_ms} ms; the whole table scanned per keyword ${rank[whole_table_ms]} ms" \
  "(goal < $goal_rank_read_ms ms every read, off the UI thread): $verdict"
row "rank history, $goal_rank_keywords keywords × a year of daily snapshots" \
  "first read after launch ${rank[first_ms]} ms (${rank[first_fastest_ms]}–${rank[first_slowest_ms]}), later reads ${rank[later_ms]} ms (${rank[later_range]}; sqlite3's shell ${sqlite_ms} ms); UI thread ${rank[ui_thread_ms]} ms" \
  "< $goal_rank_read_ms ms every read, off the UI thread" "$verdict"

echo "== rank import: 10,000 snapshots of 200 keywords, then the newest 14 of each ($rounds alternating rounds, each side less its empty start in the same round)"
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
$python "$here/alternate.py" --rounds "$rounds" --rounds-file "$work/import-rounds.txt" "$work/sqlite-base.sh" "$work/sqlite-import.sh" \
  "$bench/tolvaren_bench_fixture rank-import $work/ours.sqlite" "$bench/tolvaren_bench_fixture rank-import $work/ours.sqlite $work/ranks.tsv" > /dev/null
# Each round: each side's import less its own empty start of that round, and the app's against sqlite3's.
read -r sqlite_wall sqlite_cpu ours_wall ours_cpu r c wall_low wall_high cpu_low cpu_high < <($python - "$work/import-rounds.txt" <<'PY'
import statistics, sys
columns = {"sqlite_wall": [], "sqlite_cpu": [], "ours_wall": [], "ours_cpu": [], "wall": [], "cpu": []}
for line in open(sys.argv[1]):
    sb_w, sb_c, si_w, si_c, ob_w, ob_c, oi_w, oi_c = map(float, line.split())
    pairs = {"sqlite_wall": si_w - sb_w, "sqlite_cpu": si_c - sb_c, "ours_wall": oi_w - ob_w, "ours_cpu": oi_c - ob_c}
    if pairs["sqlite_wall"] > 0: pairs["wall"] = pairs["ours_wall"] / pairs["sqlite_wall"]
    if pairs["sqlite_cpu"] > 0: pairs["cpu"] = pairs["ours_cpu"] / pairs["sqlite_cpu"]   # a round too short to time is left out
    for key, value in pairs.items():
        columns[key].append(value)
print(" ".join(f"{statistics.median(found):.{3 if key in ('wall', 'cpu') else 2}f}" for key, found in columns.items()),
      " ".join(f"{min(columns[key]):.3f} {max(columns[key]):.3f}" for key in ("wall", "cpu")))
PY
)
verdict=$(judge "wall " "$r" "<=" "$goal_rank_import" "×" "CPU " "$c" "<=" "$goal_rank_import" "×")
verdict+=$(straddles "wall" "$wall_low" "$wall_high" "<=" "$goal_rank_import" "×")$(straddles "CPU" "$cpu_low" "$cpu_high" "<=" "$goal_rank_import" "×")
echo "   sqlite3 $sqlite_wall ms ($sqlite_cpu ms CPU), Tolvaren $ours_wall ms ($ours_cpu ms CPU): ${r}× wall ($wall_low–$wall_high)," \
  "${c}× CPU ($cpu_low–$cpu_high) (medians of the rounds' ratios; goal ≤ ${goal_rank_import}×): $verdict"
row "10k rank snapshots + the newest 14 of 200 keywords, beside sqlite3's .import" \
  "${r}× wall ($wall_low–$wall_high), ${c}× CPU ($cpu_low–$cpu_high) ($ours_wall against $sqlite_wall ms; $ours_cpu against $sqlite_cpu ms CPU)" \
  "≤ ${goal_rank_import}× both" "$verdict"

echo "== editor: one saved field (medians of 5 runs, lowest–highest; and the slowest single save of the runs)"
mapfile -t us < <("$bench/tolvaren_listing_bench" --benchmark_filter='^SaveOneFieldInTheEditor' --benchmark_repetitions=5 --benchmark_format=json |
  $python -c "
import json, statistics, sys
runs, slowest = {}, {}
for b in json.load(sys.stdin)['benchmarks']:
    if b.get('run_type') == 'iteration':
        drafts = b['run_name'].split('/')[1]
        runs.setdefault(drafts, []).append(b['real_time'] * {'ns': 1e-6, 'us': 1e-3, 'ms': 1}[b['time_unit']])
        slowest[drafts] = max(slowest.get(drafts, 0), b['save_max_ms'])
for drafts, found in runs.items():
    print(drafts, f'{statistics.median(found):.3f}', f'{min(found):.3f}–{max(found):.3f}', f'{slowest[drafts]:.3f}')")
declare -A editor_ms editor_range editor_slowest
for line in "${us[@]}"; do
  read -r drafts millis range slowest <<< "$line"
  editor_ms[$drafts]=$millis; editor_range[$drafts]=$range; editor_slowest[$drafts]=$slowest
done
echo "   50 drafts ${editor_ms[50]} ms (slowest ${editor_slowest[50]} ms), 500 drafts ${editor_ms[500]} ms (slowest ${editor_slowest[500]} ms)"
for size in "$goal_editor_drafts" "$goal_editor_large_drafts"; do
  verdict=$(judge "mean " "${editor_ms[$size]}" "<" "$goal_editor_ms" " ms" "slowest save " "${editor_slowest[$size]}" "<" "$goal_editor_ms" " ms")
  verdict+=$(straddles "runs" "${editor_range[$size]%–*}" "${editor_range[$size]#*–}" "<" "$goal_editor_ms" " ms")
  many=$($python -c "print(f'{$size:,}')")
  echo "   $many drafts ${editor_ms[$size]} ms (${editor_range[$size]}; slowest save ${editor_slowest[$size]} ms)" \
    "(goal < $goal_editor_ms ms, the mean and the slowest save): $verdict"
  smaller="500 drafts: ${editor_ms[500]} ms (slowest ${editor_slowest[500]}); 50 drafts: ${editor_ms[50]} ms (slowest ${editor_slowest[50]})"
  row "one saved field in the editor, $many drafts" \
    "${editor_ms[$size]} ms (${editor_range[$size]}), slowest save ${editor_slowest[$size]} ms$([ "$size" = "$goal_editor_drafts" ] && echo "; $smaller")" \
    "< $goal_editor_ms ms, mean and slowest save" "$verdict"
done

echo "== store beside: the UI thread's saves with a reader and a second writer (600 saves each; the slowest save, the log's size)"
mapfile -t beside < <("$bench/tolvaren_store_bench" --benchmark_filter='^SaveBesideAReaderAndASecondWriter' --benchmark_format=json |
  $python -c "
import json, sys
for b in json.load(sys.stdin)['benchmarks']:
    print(b['run_name'].split('/')[1], f\"{b['save_max_ms']:.3f}\", f\"{b['save_max_cpu_ms']:.3f}\", f\"{b['log_max_mb']:.2f}\", f\"{b['log_after_kb']:.2f}\")")
for line in "${beside[@]}"; do
  read -r every slowest slowest_cpu log_max log_after <<< "$line"
  case $every in 0) pace="without pause" ;; *) pace="every $every ms" ;; esac
  verdict=$(judge "slowest save " "$slowest" "<" "$goal_beside_save_ms" " ms" "log " "$log_max" "<=" "$goal_beside_log_mb" " MB" \
    "log after the writers " "$log_after" "<=" "$goal_beside_after_kb" " KB")
  echo "   2,000 rank snapshots $pace beside: slowest save $slowest ms ($slowest_cpu ms of UI-thread CPU), log at most $log_max MB," \
    "$log_after KB after (goal < $goal_beside_save_ms ms; ≤ $goal_beside_log_mb MB, ≤ $goal_beside_after_kb KB after): $verdict"
  row "editor saves beside a reader and 2,000 rank snapshots written $pace" \
    "slowest save $slowest ms ($slowest_cpu ms CPU); log at most $log_max MB, $log_after KB after" \
    "< $goal_beside_save_ms ms; ≤ $goal_beside_log_mb MB, ≤ $goal_beside_after_kb KB after" "$verdict"
done

many=$($python -c "print(f'{$goal_editor_beside_drafts:,}')")
echo "== editor beside a second writer: one saved field at $many drafts, 1 ms between saves, 2,000 rank snapshots written beside (2,000 saves each; the mean and the slowest save)"
mapfile -t beside < <("$bench/tolvaren_listing_bench" --benchmark_filter='^SaveInTheEditorBesideASecondWriter' --benchmark_format=json 2>/dev/null |
  $python -c "
import json, sys
for b in json.load(sys.stdin)['benchmarks']:
    if not b.get('error_occurred'):
        print(b['run_name'].split('/')[1], f\"{b['save_mean_ms']:.3f}\", f\"{b['save_max_ms']:.3f}\", f\"{b['save_max_cpu_ms']:.3f}\", int(b['writes']))" || true)
if [ "${#beside[@]}" -eq 0 ]; then
  echo "   the benchmark gave no figures: not measured"
  row "editor saves at $many drafts, 1 ms apart, beside a second writer" "not measured (the benchmark gave no figures)" \
    "< $goal_editor_beside_mean_ms ms mean, ≤ $goal_editor_beside_max_ms ms slowest" "not measured"
fi
for line in "${beside[@]}"; do
  read -r every mean slowest slowest_cpu writes <<< "$line"
  case $every in 0) pace="without pause" ;; *) pace="every $every ms" ;; esac
  verdict=$(judge "mean save " "$mean" "<" "$goal_editor_beside_mean_ms" " ms" "slowest save " "$slowest" "<=" "$goal_editor_beside_max_ms" " ms")
  echo "   2,000 rank snapshots $pace beside ($writes writes): mean save $mean ms, slowest $slowest ms ($slowest_cpu ms of UI-thread CPU)" \
    "(goal < $goal_editor_beside_mean_ms ms mean, ≤ $goal_editor_beside_max_ms ms slowest): $verdict"
  row "editor saves at $many drafts, 1 ms apart, beside 2,000 rank snapshots written $pace" \
    "mean $mean ms, slowest $slowest ms ($slowest_cpu ms CPU)" "< $goal_editor_beside_mean_ms ms mean, ≤ $goal_editor_beside_max_ms ms slowest" "$verdict"
done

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
row "Ed25519 over a 200 MB archive" "$(per_mb "$app_wall") ms/MB, ${r}× openssl pkeyutl's time" "none: time per MB beside openssl" "—"
rm -f "$work/archive.zip"

echo "== studio: one 1290 × 2796 store screenshot beside ImageMagick's convert drawing the same layers (medians of 10 alternating runs: wall, CPU)"
if [ -x /usr/bin/convert ] && grep -q ImageMagick <<< "$(/usr/bin/convert -version 2>/dev/null)"; then
  MEDIANS_FILE=$work/studio.txt ROUNDS_FILE=$work/studio-rounds.txt ROUNDS=10 bash "$here/studio_vs_imagemagick.sh" "$build" | sed 's/^/   /'
  read -r studio_wall studio_cpu magick_wall magick_cpu < "$work/studio.txt"
  r=$(ratio "$studio_wall" "$magick_wall")
  c=$(ratio "$studio_cpu" "$magick_cpu")
  read -r wall_low wall_high cpu_low cpu_high < <(round_ratios "$work/studio-rounds.txt" 0 1)
  verdict=$(judge "" "$r" "<=" "$goal_studio" "×")$(straddles "time" "$wall_low" "$wall_high" "<=" "$goal_studio" "×")
  echo "   ${r}× ImageMagick's time ($wall_low–$wall_high), ${c}× its CPU ($cpu_low–$cpu_high) (goal ≤ ${goal_studio}× its time): $verdict"
  row "one 1290 × 2796 store screenshot beside ImageMagick's convert, whole processes" \
    "${r}× its time ($wall_low–$wall_high), ${c}× its CPU ($studio_wall against $magick_wall ms)" "≤ ${goal_studio}×" "$verdict"
else
  echo "   ImageMagick's convert is not installed: not measured"
  row "one 1290 × 2796 store screenshot beside ImageMagick's convert, whole processes" "not measured (ImageMagick's convert is not installed)" \
    "≤ ${goal_studio}×" "not measured"
fi

echo "== site build: 10 locales with 100 posts and 50 documentation pages, 4 and 16 times the posts and pages, beside Hugo on the same site"
if ! command -v hugo >/dev/null && [ "$(id -u)" -eq 0 ] && apt-cache policy hugo 2>/dev/null | grep -q 'Candidate: [0-9]'; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends hugo >/dev/null 2>&1 || true
fi
if command -v hugo >/dev/null; then
  pages() { find "$1" -name '*.html' | wc -l; }
  for scale in 1 4 16; do
    site_rounds=$rounds
    [ "$scale" -gt 1 ] && site_rounds=$(( rounds / 2 > 5 ? rounds / 2 : 5 ))
    rm -rf "$work/hugo" "$work/hugo-out" "$work/site"
    "$bench/tolvaren_site_bench" hugo-source "$work/hugo" "$scale"
    mapfile -t ms < <($python "$here/alternate.py" --rounds "$site_rounds" --rounds-file "$work/site-rounds.txt" \
      "hugo --quiet -s $work/hugo -d $work/hugo-out" "$bench/tolvaren_site_bench build $work/site $scale")
    hugo_pages=$(pages "$work/hugo-out"); our_pages=$(pages "$work/site")
    if [ "$hugo_pages" != "$our_pages" ]; then
      echo "   ${scale}×: Hugo wrote $hugo_pages pages, Tolvaren $our_pages: the two sites differ"; exit 1
    fi
    read -r hugo_wall hugo_cpu <<< "${ms[0]}"
    read -r app_wall app_cpu <<< "${ms[1]}"
    r=$(ratio "$app_wall" "$hugo_wall")
    c=$(ratio "$app_cpu" "$hugo_cpu")
    read -r wall_low wall_high cpu_low cpu_high < <(round_ratios "$work/site-rounds.txt" 0 1)
    verdict=$(judge "" "$r" "<=" "$goal_site" "×")$(straddles "time" "$wall_low" "$wall_high" "<=" "$goal_site" "×")
    echo "   ${scale}× ($((100 * scale)) posts, $((50 * scale)) documentation pages, $our_pages pages each; medians of $site_rounds alternating runs):" \
      "Hugo $hugo_wall ms ($hugo_cpu ms CPU), Tolvaren $app_wall ms ($app_cpu ms CPU): ${r}× Hugo's time ($wall_low–$wall_high)," \
      "${c}× its CPU ($cpu_low–$cpu_high) (goal ≤ ${goal_site}×): $verdict"
    row "site build, 10 locales, $((100 * scale)) posts, $((50 * scale)) documentation pages ($our_pages pages), beside Hugo" \
      "${r}× Hugo's time ($wall_low–$wall_high), ${c}× its CPU ($app_wall against $hugo_wall ms)" "≤ ${goal_site}×" "$verdict"
  done
else
  echo "   hugo is not installed: not measured"
  for scale in 1 4 16; do
    row "site build, 10 locales, $((100 * scale)) posts, $((50 * scale)) documentation pages, beside Hugo" \
      "not measured (hugo is not installed)" "≤ ${goal_site}×" "not measured"
  done
fi

echo "== keyword research with a large account: opening the screen and the end of a rank refresh, 600 and 2,000 saved keywords;" \
  "opening and saving \"Save to multiple countries…\" at 2,000" \
  "(each case in $openings processes of its own: medians, and the slowest)"
# Longest stretch of UI-thread work without a break (goal: one frame) and the time until every row shows its latest rank.
keyword_rows=0
mapfile -t keyword_cases < <("$bench/tolvaren_search_screen_bench" --benchmark_list_tests 2>/dev/null || true)
while IFS='|' read -r name runs total total_slowest longest longest_slowest warm warm_slowest cpu cpu_slowest; do
  [ -n "$longest" ] || continue
  keyword_rows=$((keyword_rows + 1))
  # The UI thread's own CPU time in its longest block: what a busy machine's other processes don't add to.
  cpu_figures=() cpu_text=""
  if [ -n "$cpu" ]; then
    cpu_figures=("CPU in a block " "$cpu" "<=" "$goal_keyword_block_ms" " ms" "slowest process's CPU in a block " "$cpu_slowest" "<=" "$goal_keyword_block_ms" " ms")
    cpu_text="; UI-thread CPU in its longest block $cpu ms (slowest process $cpu_slowest ms)"
  fi
  # The opening's idle warm-up (run after the main window's first paint) is judged like the opening.
  warm_figures=() warm_text=""
  if [ -n "$warm" ]; then
    warm_figures=("warm-up turn " "$warm" "<=" "$goal_keyword_block_ms" " ms" "slowest warm-up turn " "$warm_slowest" "<=" "$goal_keyword_block_ms" " ms")
    warm_text="; idle warm-up's longest turn $warm ms (slowest process $warm_slowest ms)"
  fi
  verdict=$(judge "" "$longest" "<=" "$goal_keyword_block_ms" " ms" "slowest process " "$longest_slowest" "<=" "$goal_keyword_block_ms" " ms" \
    "${warm_figures[@]}" "${cpu_figures[@]}")
  echo "   $name: longest UI-thread block $longest ms (the slowest process $longest_slowest ms), every row in place after $total ms" \
    "(slowest $total_slowest ms; $runs processes)$warm_text$cpu_text (goal ≤ $goal_keyword_block_ms ms per block): $verdict"
  row "keyword research: $name" "longest block $longest ms (slowest process $longest_slowest ms), rows whole after $total ms$warm_text$cpu_text" \
    "≤ $goal_keyword_block_ms ms per block" "$verdict"
done < <([ "${#keyword_cases[@]}" -eq 0 ] || openings "$bench/tolvaren_search_screen_bench" "${keyword_cases[@]}")
if [ "$keyword_rows" -eq 0 ]; then
  echo "   the benchmark gave no figures: not measured"
  row "keyword research: opening and the end of a refresh, 600 and 2,000 keywords" "not measured (the benchmark gave no figures)" \
    "≤ $goal_keyword_block_ms ms per block" "not measured"
fi

# --- crashes list: begin ---
# The crashes screen at 230 apps (three builds each, a report of 30 daily
# instances each, a loopback App Store Connect; analytics_crashes_bench.cpp): the
# list filling as the walk reads app after app, a revisit a moment later that finds
# every row held, the first opening after a restart, when what is held comes
# from the account's answers file, and the walk going on after the hour's pause.
# Each in a process of its own: the longest UI-thread turn while the list fills,
# and the time from opening the screen (or the end of the pause) until every row
# the model holds is on screen.
goal_crashes_block_ms=16        # ≤, the longest UI-thread turn while the list fills (median and slowest process)
goal_crashes_shown_ms=2000      # ≤, a revisit and a restart: every held row on screen after opening (median and slowest process)
echo "== crashes list at 230 apps: filling as the walk reads, a revisit and a restart with every row held, a resume after the hour (each in $openings processes of its own: medians, and the slowest)"
# Whole names, as --benchmark_list_tests gives them ("CrashesListFills/iterations:1/manual_time").
mapfile -t crashes_cases < <("$bench/tolvaren_analytics_crashes_bench" --benchmark_list_tests 2>/dev/null || true)
crashes_rows=0
while IFS='|' read -r name runs total total_slowest longest longest_slowest _ _ cpu cpu_slowest; do
  [ -n "$longest" ] || continue
  crashes_rows=$((crashes_rows + 1))
  figures=("" "$longest" "<=" "$goal_crashes_block_ms" " ms" "slowest process " "$longest_slowest" "<=" "$goal_crashes_block_ms" " ms")
  [ -z "$cpu" ] || figures+=("CPU in a block " "$cpu" "<=" "$goal_crashes_block_ms" " ms" "slowest process's CPU in a block " "$cpu_slowest" "<=" "$goal_crashes_block_ms" " ms")
  case $name in
    CrashesRevisitShowsHeldRows|CrashesRestartShowsHeldRows)
      if [ "$name" = CrashesRevisitShowsHeldRows ]; then what="a revisit with 690 rows held, until every row is on screen"
      else what="the first opening after a restart, 690 rows held in the answers file, until every row is on screen"; fi
      figures+=("every row shown after " "$total" "<=" "$goal_crashes_shown_ms" " ms" "slowest process, every row shown after " "$total_slowest" "<=" "$goal_crashes_shown_ms" " ms")
      goal="≤ $goal_crashes_block_ms ms per block, every held row shown ≤ $goal_crashes_shown_ms ms" ;;
    CrashesResumeAfterPause)
      what="the walk going on after the hour's pause (690 rows on screen, each now an hour old), until every row is on screen after the walk"
      goal="≤ $goal_crashes_block_ms ms per block" ;;
    *)
      what="the list filling as the walk reads 230 apps, until every row is on screen"
      goal="≤ $goal_crashes_block_ms ms per block" ;;
  esac
  verdict=$(judge "${figures[@]}")
  echo "   $what: longest UI-thread block $longest ms (slowest process $longest_slowest ms; CPU $cpu ms, slowest $cpu_slowest ms)," \
    "every row shown after $total ms (slowest $total_slowest ms; $runs processes) (goal $goal): $verdict"
  row "crashes: $what" "longest block $longest ms (slowest process $longest_slowest ms; CPU $cpu ms), rows shown after $total ms (slowest $total_slowest ms)" \
    "$goal" "$verdict"
done < <([ "${#crashes_cases[@]}" -eq 0 ] || openings "$bench/tolvaren_analytics_crashes_bench" "${crashes_cases[@]}")
if [ "$crashes_rows" -eq 0 ]; then
  echo "   the benchmark gave no figures: not measured"
  row "crashes: the list at 230 apps, filling, revisited and after a restart" "not measured (the benchmark gave no figures)" \
    "≤ $goal_crashes_block_ms ms per block, every held row shown ≤ $goal_crashes_shown_ms ms" "not measured"
fi
# --- crashes list: end ---

echo "== scrolling: one wheel step over a long list and the frame it paints (mean of the steps, and the slowest step; UI thread: wall, CPU)"
# rows, wall and CPU milliseconds per step (the mean), and the slowest step's wall milliseconds, from a benchmark program's JSON.
per_step() {
  "$bench/$1" --benchmark_filter="$2" --benchmark_format=json 2>/dev/null |
    $python -c "import json,sys; u={'ns':1e-6,'us':1e-3,'ms':1}; [print(b['name'].split('/')[1], f\"{b['real_time'] * u[b['time_unit']]:.3f}\", f\"{b['cpu_time'] * u[b['time_unit']]:.3f}\", f\"{b['step_max_ms']:.3f}\") for b in json.load(sys.stdin)['benchmarks']]"
}
declare -A scroll_ms scroll_cpu scroll_max
while read -r rows ms cpu slowest; do scroll_ms[reviews$rows]=$ms; scroll_cpu[reviews$rows]=$cpu; scroll_max[reviews$rows]=$slowest; done \
  < <(per_step tolvaren_reviews_bench '^ScrollTheReviewList')
while read -r rows ms cpu slowest; do scroll_ms[testers$rows]=$ms; scroll_cpu[testers$rows]=$cpu; scroll_max[testers$rows]=$slowest; done \
  < <(per_step tolvaren_launch_bench '^ScrollTheTesterList')
if [ -n "${scroll_ms[reviews2000]:-}" ] && [ -n "${scroll_ms[reviews10000]:-}" ] && [ -n "${scroll_ms[testers400]:-}" ] &&
   [ -n "${scroll_ms[testers2000]:-}" ]; then
  judged=()
  for list in reviews2000 reviews10000 testers400 testers2000; do
    name=$($python -c "import re,sys; m=re.match(r'([a-z]+)(\d+)', sys.argv[1]); print(f'{int(m[2]):,} {m[1]}')" "$list")
    judged+=("$name " "${scroll_ms[$list]}" "<=" "$goal_scroll_ms" " ms" "$name, slowest step " "${scroll_max[$list]}" "<=" "$goal_scroll_ms" " ms")
  done
  verdict=$(judge "${judged[@]}")
  steps() { echo "${scroll_ms[$1]:-?} ms (${scroll_cpu[$1]:-?} ms CPU, slowest ${scroll_max[$1]:-?} ms)"; }
  echo "   reviews: 200 rows $(steps reviews200), 2,000 rows $(steps reviews2000), 10,000 rows $(steps reviews10000) a step;" \
    "testers: 400 rows $(steps testers400), 2,000 rows $(steps testers2000) a step (goal ≤ $goal_scroll_ms ms a step, the mean and the slowest): $verdict"
  row "one wheel step and its frame, Reviews list (2,000 / 10,000 rows) and tester list (400 / 2,000 rows)" \
    "${scroll_ms[reviews2000]} / ${scroll_ms[reviews10000]} ms (slowest ${scroll_max[reviews2000]} / ${scroll_max[reviews10000]} ms); ${scroll_ms[testers400]} / ${scroll_ms[testers2000]} ms (slowest ${scroll_max[testers400]} / ${scroll_max[testers2000]} ms)" \
    "≤ $goal_scroll_ms ms a step, mean and slowest" "$verdict"
else
  echo "   a scrolling benchmark gave no figures: not measured"
  row "one wheel step and its frame, Reviews list (2,000 / 10,000 rows) and tester list (400 / 2,000 rows)" \
    "not measured (a benchmark gave no figures)" "≤ $goal_scroll_ms ms a step, mean and slowest" "not measured"
fi

echo "== typing: one keystroke in a live screen until it shows it, 1200 × 780 offscreen (5 runs each: medians, and lowest–highest; and the slowest key)"
# Each run types into the screen for a while, a letter then Backspace, waiting for each key to show
# (bench/TypingProbe.h); a run gives its mean wall time from the key until the preview (or counter)
# has painted it, the UI thread's mean CPU time over the same span, and the slowest key's of both.
typing() {   # program: one "label|ui median|ui low|ui high|shown median|shown low|shown high|ui slowest|shown slowest" line per benchmark
  "$1" --benchmark_min_time=0.3 --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null | $python -c '
import json, statistics, sys
runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1}[b["time_unit"]]
    runs.setdefault((b["run_name"], b.get("label", "")), []).append((b["ui_ms"], b["real_time"] * scale, b["ui_max_ms"], b["shown_max_ms"]))
for (name, label), found in runs.items():
    ui, shown = [f[0] for f in found], [f[1] for f in found]
    what = name.split("/")[0] + (" " + label if label else "")
    figures = (statistics.median(ui), min(ui), max(ui), statistics.median(shown), min(shown), max(shown),
               max(f[2] for f in found), max(f[3] for f in found))
    print("|".join([what] + [f"{v:.2f}" for v in figures]))'
}
declare -A typing_screen=([TypeInScreenshotHeadline]="Screenshot Studio's headline box, a 1290 × 2796 screenshot"
  [TypeInPromoHeadline]="Promo Graphics' headline box, with artwork" [TypeInIconConcept]="Icon Lab's concept box"
  [TypeInSearchTerm]="Search Preview's search term" [TypeInEditorField]="the metadata editor (500 drafts), to its character counter"
  [PasteLongTextIntoKeywords]="the metadata editor's keywords holding 2,000 characters pasted (hundreds of keyword findings), to its counter")
typing_rows=0
for program in "$bench/tolvaren_studio_typing_bench" "$bench/tolvaren_listing_typing_bench"; do
  while IFS='|' read -r what ui ui_low ui_high shown shown_low shown_high ui_slowest shown_slowest; do
    typing_rows=$((typing_rows + 1))
    bench_name=${what%% *}; detail=${what#"$bench_name"}
    label="one keystroke, ${typing_screen[$bench_name]:-$bench_name}${detail:+,$detail}"
    verdict=$(judge "UI thread " "$ui" "<=" "$goal_typing_ui_ms" " ms" "shown after " "$shown" "<=" "$goal_typing_shown_ms" " ms" \
      "slowest key's UI thread " "$ui_slowest" "<=" "$goal_typing_ui_ms" " ms" "slowest key shown after " "$shown_slowest" "<=" "$goal_typing_shown_ms" " ms")
    verdict+=$(straddles "UI thread" "$ui_low" "$ui_high" "<=" "$goal_typing_ui_ms" " ms")
    verdict+=$(straddles "shown after" "$shown_low" "$shown_high" "<=" "$goal_typing_shown_ms" " ms")
    echo "   $label: UI thread $ui ms ($ui_low–$ui_high; slowest key $ui_slowest ms), shown after $shown ms ($shown_low–$shown_high; slowest key $shown_slowest ms)" \
      "(goal ≤ $goal_typing_ui_ms ms UI thread, ≤ $goal_typing_shown_ms ms until shown, the mean and the slowest key): $verdict"
    row "$label" "UI thread $ui ms ($ui_low–$ui_high; slowest key $ui_slowest), shown after $shown ms ($shown_low–$shown_high; slowest key $shown_slowest)" \
      "≤ $goal_typing_ui_ms ms UI thread, ≤ $goal_typing_shown_ms ms until shown, mean and slowest key" "$verdict"
  done < <(typing "$program")
done
if [ "$typing_rows" -eq 0 ]; then
  echo "   the typing benchmarks gave no figures: not measured"
  row "one keystroke in every live preview" "not measured (the benchmarks gave no figures)" \
    "≤ $goal_typing_ui_ms ms UI thread, ≤ $goal_typing_shown_ms ms until shown, mean and slowest key" "not measured"
fi

echo
echo "== machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "| work | measured | goal | verdict |"
echo "|---|---|---|---|"
for line in "${summary[@]}"; do IFS='|' read -r a b c d <<< "$line"; echo "| $a | $b | $c | $d |"; done
# One line per goal: its verdict first, so a reader (or grep) sees at once what holds.
echo
echo "== verdicts"
for line in "${summary[@]}"; do
  IFS='|' read -r a _ c d <<< "$line"
  case $d in
    PASS*) echo "PASS  $a (goal $c)" ;;
    FAIL*) echo "FAIL  $a (goal $c): ${d#FAIL: }" ;;
    *) echo "----  $a: ${d:-no goal} (goal $c)" ;;
  esac
done
