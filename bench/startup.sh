#!/usr/bin/env bash
# Start-up figures of the desktop application beside its pair, a bare window:
# one web view set up as the application sets up its own, showing a page of a
# few lines (bench/bare_window.c, built here into a scratch directory, not into
# the build directory being measured). The two run alternately, each
# with a private HOME whose kubeconfig names the fake API server, so neither the
# caller's kubeconfig nor their login shell is read.
#
# First paint: process start to the first window painted (the application: its
# first screen with the native side's answer in it; the bare window: its page).
# Memory: PSS, USS (the pages no other process shares) and RSS summed over the
# process and its descendants (the web processes), after 20 s of idle. PSS
# falls when other programs map the same libraries; USS does not. Runs in a virtual display when there is none.
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [IDLE_SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
idle=${3:-20}
bin="$build/bin/tessaryn"
fake="$build/bin/fake-apiserver"
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$bin" ] || { echo "startup: $bin not built" >&2; exit 1; }
[ -x "$fake" ] || { echo "startup: $fake not built" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${TESSARYN_BENCH_INNER:-}" ]; then
  export TESSARYN_BENCH_INNER=1 GDK_BACKEND=x11
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

scratch=$(mktemp -d)
fake_pid=""
cleanup() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

bare="$scratch/bare_window"
# shellcheck disable=SC2046
cc -O2 -o "$bare" "$here/bare_window.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

# The fake cluster, its kubeconfig the private HOME's ~/.kube/config.
mkdir -p "$scratch/seed/.kube"
"$fake" --kubeconfig-out "$scratch/seed/.kube/config" > "$scratch/fake.out" 2>/dev/null &
fake_pid=$!
for _ in $(seq 1 100); do grep -q '^ready ' "$scratch/fake.out" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready ' "$scratch/fake.out" || { echo "startup: the fake API server did not start" >&2; exit 1; }

tree_memory_kib() {  # RSS, PSS and USS summed over the process and all its descendants
  local pids=("$1") all=() rss=0 pss=0 uss=0
  while [ ${#pids[@]} -gt 0 ]; do
    local p=${pids[0]}; pids=("${pids[@]:1}"); all+=("$p")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do pids+=("$c"); done
  done
  for p in "${all[@]}"; do
    local r s u
    r=$(awk '/^VmRSS:/ {print $2}' /proc/"$p"/status 2>/dev/null || echo 0)
    s=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    u=$(awk '/^Private_(Clean|Dirty):/ {n += $2} END {print n + 0}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    rss=$((rss + ${r:-0})); pss=$((pss + ${s:-0})); uss=$((uss + ${u:-0}))
  done
  echo "$rss $pss $uss"
}

# run WHICH RUN MEASURE: starts one program in a fresh private HOME, prints the
# milliseconds to its first paint, and with MEASURE=1 also "RSS PSS USS" in KiB
# after the idle time.
run_one() {
  local which=$1 i=$2 measure=$3 home="$scratch/home.$1.$2" fifo="$scratch/out.$1.$2" pattern program=()
  mkdir -p "$home"
  cp -r "$scratch/seed/.kube" "$home/"
  mkfifo "$fifo"
  if [ "$which" = app ]; then
    program=("$bin"); pattern="window main rendered; list_contexts answered"
  else
    program=("$bare"); pattern="bare window rendered"
  fi
  local start=$EPOCHREALTIME
  env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" GDK_BACKEND="${GDK_BACKEND:-x11}" \
    DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-}" HOME="$home" USER="${USER:-bench}" SHELL=/bin/sh \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$home/run}" TESSARYN_LOG=debug ${BARE_SOFTWARE:+BARE_SOFTWARE=1} \
    "${program[@]}" > "$fifo" 2>/dev/null &
  local pid=$! ready="" line
  while IFS= read -r -t 30 line; do
    [[ "$line" == *"renders in software"* ]] && echo "software" > "$scratch/software"
    if [[ "$line" == *"$pattern"* ]]; then ready=$EPOCHREALTIME; break; fi
  done < "$fifo" || true
  if [ -z "$ready" ]; then echo "startup: $which run $i never showed its first screen" >&2; kill "$pid"; exit 1; fi
  cat "$fifo" > /dev/null &
  local drain=$!
  local ms
  ms=$(awk -v a="$start" -v b="$ready" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
  local memory=""
  if [ "$measure" = 1 ]; then
    sleep "$idle"
    memory=$(tree_memory_kib "$pid")
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait "$drain" 2>/dev/null || true
  rm -rf "$fifo" "$home"
  echo "$ms $memory"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_times=() bare_times=() app_pss=() bare_pss=() app_rss=() bare_rss=() app_uss=() bare_uss=()
mkdir -p "$scratch/run"; chmod 700 "$scratch/run"
for i in $(seq 1 "$runs"); do
  # The application first: it tells whether the display renders in software,
  # which the bare window then follows as the application does.
  read -r ms rss pss uss < <(run_one app "$i" 1)
  app_times+=("$ms"); app_rss+=("$rss"); app_pss+=("$pss"); app_uss+=("$uss")
  [ -f "$scratch/software" ] && export BARE_SOFTWARE=1
  read -r ms rss pss uss < <(run_one bare "$i" 1)
  bare_times+=("$ms"); bare_rss+=("$rss"); bare_pss+=("$pss"); bare_uss+=("$uss")
done

a_ms=$(median "${app_times[@]}"); b_ms=$(median "${bare_times[@]}")
a_pss=$(median "${app_pss[@]}"); b_pss=$(median "${bare_pss[@]}")
a_rss=$(median "${app_rss[@]}"); b_rss=$(median "${bare_rss[@]}")
a_uss=$(median "${app_uss[@]}"); b_uss=$(median "${bare_uss[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "first paint, median of $runs runs: application ${a_ms} ms (each: ${app_times[*]}), bare window ${b_ms} ms (each: ${bare_times[*]}); ratio $(ratio "$a_ms" "$b_ms") (goal at most 1.20)"
echo "idle memory after ${idle} s, median of $runs runs, PSS over the process tree: application $((a_pss / 1024)) MiB, bare window $((b_pss / 1024)) MiB; ratio $(ratio "$a_pss" "$b_pss") (goal at most 1.10)"
echo "idle memory after ${idle} s, median of $runs runs, USS over the process tree: application $((a_uss / 1024)) MiB, bare window $((b_uss / 1024)) MiB; ratio $(ratio "$a_uss" "$b_uss")"
echo "idle memory after ${idle} s, RSS summed over the process tree: application $((a_rss / 1024)) MiB, bare window $((b_rss / 1024)) MiB"
