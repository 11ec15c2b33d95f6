#!/usr/bin/env bash
# List figures: every pod of a fake API server running as its own process,
# listed by list_resources' road in-process (items), through the dispatcher
# as a user's command runs (tessaryn-invoke list_resources: its whole
# process, start included), by the whole-tree road (tree), as a bare
# read-and-parse of the same body (bare), and by kubectl get pods -A -o json,
# all on the same fake in the same run. Each list runs in a process of its own
# under /usr/bin/time -v, so CPU and peak RSS are that process's alone; the
# fake's work is not counted. One more list of each of our roads runs under
# strace -c: its scheduler rounds (epoll_wait) per socket read.
#
#   bench/list_figures.sh [BUILD_DIR] [COUNTS...]      (default: 10000 50000)
#
# Goals: items' CPU within 2x of bare, its peak RSS at most 3x the JSON, at
# least 10x less CPU than kubectl, and fewer than 2 scheduler rounds per socket read.
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 50000)
fake="$build/bin/fake-apiserver"
figures="$build/bin/tessaryn-list-figures"
invoke="$build/bin/tessaryn-invoke"
for b in "$fake" "$figures" "$invoke"; do [ -x "$b" ] || { echo "list_figures: $b not built" >&2; exit 1; }; done
command -v strace >/dev/null || { echo "list_figures: strace is not installed" >&2; exit 1; }

work=$(mktemp -d)
fake_pid=
cleanup() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" NO_PROXY='*' no_proxy='*' HTTPS_PROXY= https_proxy=

timed() {  # runs the command; prints its CPU (user+sys) and peak RSS from time -v
  local log="$work/time.log"
  /usr/bin/time -v "$@" >"$work/out" 2>"$log" <"${stdin:-/dev/null}" || { cat "$log" >&2; return 1; }
  awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} /Maximum resident/ {r=$2}
              END {printf "cpu %7.0f ms  peak rss %6.1f MB", (u+s)*1000, r/1024}' "$log"
}
cpu_of() { sed -E 's/^cpu +([0-9]+) ms.*/\1/'; }
lowest() { sort -n | head -1; }

# Scheduler rounds per socket read of one run of the command: epoll_wait
# calls against the socket reads that brought bytes (calls less errors).
rounds() {
  local what=$1; shift
  strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1 <"${stdin:-/dev/null}" || { echo "$what: strace run failed" >&2; return 1; }
  awk -v what="$what" '
    $NF == "epoll_wait" || $NF == "epoll_pwait" {waits += $4}
    $NF == "recvfrom" || $NF == "recvmsg" || $NF == "recv" {reads += $4 - ($5 ~ /^[0-9]+$/ ? $5 : 0)}
    $NF == "timerfd_settime" {timers += $4}
    END {printf "%-10s strace -c: %6d epoll_wait, %5d socket reads, %4d timerfd_settime: %.2f scheduler rounds per socket read\n",
                what, waits, reads, timers, reads ? waits / reads : 0}' "$work/strace.txt"
}

for n in "${counts[@]}"; do
  kubeconfig="$work/kubeconfig-$n.yaml"
  "$fake" --kubeconfig-out "$kubeconfig" >"$work/fake.out" &
  fake_pid=$!
  for _ in $(seq 100); do grep -q '^ready' "$work/fake.out" 2>/dev/null && break; sleep 0.1; done
  grep -q '^ready' "$work/fake.out" || { echo "list_figures: the fake did not start" >&2; exit 1; }
  "$figures" load "$kubeconfig" "$n" 2>/dev/null
  json_mb=$(KUBECONFIG="$kubeconfig" kubectl get --raw '/api/v1/pods' | wc -c | awk '{printf "%.1f", $1/1e6}')
  echo "== $n pods, $json_mb MB of JSON"
  # The dispatcher's script: the first list of contexts loads the kubeconfig.
  printf '%s\n' 'list_contexts {}' \
    'list_resources {"context":"fake-token","apiVersion":"v1","kind":"Pod","namespace":"","fieldSelector":"","labelSelector":""}' \
    >"$work/script"
  # Three runs of each: the machine may be shared, the lowest figures are the ones to compare.
  declare -A cpu=()
  for mode in items tree bare dispatcher kubectl; do
    runs=()
    for _ in 1 2 3; do
      case $mode in
        dispatcher)
          line=$(KUBECONFIG="$kubeconfig" stdin="$work/script" timed "$invoke" --timeout 600)
          [ "$(grep -c '"kind":"resolve"' "$work/out")" = 2 ] || { echo "list_figures: the dispatcher's list failed" >&2; head -c 400 "$work/out" >&2; exit 1; }
          echo "dispatcher answer $(tail -1 "$work/out" | wc -c | awk '{printf "%.1f", $1/1e6}') MB  | process: $line" ;;
        kubectl)
          start=$(date +%s%N)
          line=$(KUBECONFIG="$kubeconfig" timed kubectl get pods -A -o json)
          echo "kubectl wall $(( ($(date +%s%N) - start) / 1000000 )) ms  | process: $line" ;;
        *)
          line=$(timed "$figures" "$mode" "$kubeconfig")
          echo "$(cat "$work/out")  | process: $line" ;;
      esac
      runs+=("$(echo "$line" | cpu_of)")
    done
    cpu[$mode]=$(printf '%s\n' "${runs[@]}" | lowest)
  done
  awk -v i="${cpu[items]}" -v d="${cpu[dispatcher]}" -v b="${cpu[bare]}" -v k="${cpu[kubectl]}" -v n="$n" 'BEGIN {
    printf "lowest process CPU, %d pods: items %d ms, dispatcher %d ms, bare %d ms, kubectl %d ms\n", n, i, d, b, k
    printf "  items / bare %.2fx   kubectl / items %.1fx   kubectl / dispatcher %.1fx\n", i / b, k / i, k / d }'
  rounds items "$figures" items "$kubeconfig"
  KUBECONFIG="$kubeconfig" stdin="$work/script" rounds dispatcher "$invoke" --timeout 600
  kill "$fake_pid"; wait "$fake_pid" 2>/dev/null || true; fake_pid=
done
