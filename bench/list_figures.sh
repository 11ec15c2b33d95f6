#!/usr/bin/env bash
# List figures: every pod of a fake API server running as its own process,
# listed by list_resources' road (items), by the whole-tree road (tree), as a
# bare read-and-parse of the same body (bare), and by kubectl. Each list runs
# in a process of its own under /usr/bin/time -v, so CPU and peak RSS are that
# process's alone; the fake's work is not counted.
#
#   bench/list_figures.sh [BUILD_DIR] [COUNTS...]      (default: 10000 50000)
#
# Goals: items' CPU within 2x of bare, its peak RSS at most 3x the JSON, and at
# least 10x less CPU than kubectl.
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 50000)
fake="$build/bin/fake-apiserver"
figures="$build/bin/tessaryn-list-figures"
for b in "$fake" "$figures"; do [ -x "$b" ] || { echo "list_figures: $b not built" >&2; exit 1; }; done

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
  /usr/bin/time -v "$@" >"$work/out" 2>"$log" || { cat "$log" >&2; return 1; }
  awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} /Maximum resident/ {r=$2}
              END {printf "cpu %7.0f ms  peak rss %6.1f MB", (u+s)*1000, r/1024}' "$log"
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
  # Three runs of each: the machine may be shared, the lowest figures are the ones to compare.
  for mode in items tree bare; do
    for _ in 1 2 3; do
      line=$(timed "$figures" "$mode" "$kubeconfig")
      echo "$(cat "$work/out")  | process: $line"
    done
  done
  start=$(date +%s%N)
  line=$(KUBECONFIG="$kubeconfig" timed kubectl get pods -A -o json)
  echo "kubectl wall $(( ($(date +%s%N) - start) / 1000000 )) ms  $line"
  kill "$fake_pid"; wait "$fake_pid" 2>/dev/null || true; fake_pid=
done
