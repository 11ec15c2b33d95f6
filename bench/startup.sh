#!/usr/bin/env bash
# Start-up figures of the desktop application: the time from process start to
# the first window painted with the UI's first screen (its answer from the
# native side included), and the resident memory of the idle application with
# its web processes. Runs in a virtual display when there is none.
#
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
bin="$build/bin/tessaryn"
[ -x "$bin" ] || { echo "startup: $bin not built" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${TESSARYN_BENCH_INNER:-}" ]; then
  export TESSARYN_BENCH_INNER=1 GDK_BACKEND=x11
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" TESSARYN_LOG=debug SHELL=/bin/sh

tree_memory_kib() {  # RSS and PSS summed over the process and all its descendants
  local pids=("$1") all=() rss=0 pss=0
  while [ ${#pids[@]} -gt 0 ]; do
    local p=${pids[0]}; pids=("${pids[@]:1}"); all+=("$p")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do pids+=("$c"); done
  done
  for p in "${all[@]}"; do
    local r s
    r=$(awk '/^VmRSS:/ {print $2}' /proc/"$p"/status 2>/dev/null || echo 0)
    s=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    rss=$((rss + ${r:-0})); pss=$((pss + ${s:-0}))
  done
  echo "$rss $pss"
}

times=()
for i in $(seq 1 "$runs"); do
  fifo="$home/out.$i"; mkfifo "$fifo"
  start=$EPOCHREALTIME
  "$bin" > "$fifo" 2>/dev/null &
  pid=$!
  ready=""
  while IFS= read -r -t 30 line; do
    if [[ "$line" == *"window main rendered; list_contexts answered"* ]]; then ready=$EPOCHREALTIME; break; fi
  done < "$fifo" || true
  if [ -z "$ready" ]; then echo "startup: run $i never showed its first screen" >&2; kill "$pid"; exit 1; fi
  ms=$(awk -v a="$start" -v b="$ready" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
  times+=("$ms")
  if [ "$i" -eq "$runs" ]; then
    # Keep reading so the application never blocks on its output, then let it idle.
    cat "$fifo" > /dev/null &
    sleep 3
    read -r rss pss < <(tree_memory_kib "$pid")
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$fifo"
done

sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "start to first window painted: median ${median} ms over ${runs} runs (each: ${times[*]}; target under 1000 ms)"
echo "idle application memory with its web processes: $((pss / 1024)) MiB proportional (PSS), $((rss / 1024)) MiB resident summed (RSS); target under 150 MiB with one cluster"
