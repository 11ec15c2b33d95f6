#!/usr/bin/env bash
# Three list answers that never end, at once, through the dispatcher as a
# user's command runs (tessaryn-invoke list_resources), against a fake API
# server of its own process: the answer stuck inside one string, then the
# items that never stop. Prints each run's answers and the peak RSS of the
# process beside that of one ordinary list of the same run; a fourth list
# after the three must be answered.
#
#   bench/endless_lists.sh [BUILD_DIR]
#
# Goal: peak RSS under 600 MB with three clear errors.
set -euo pipefail
build=${1:-build}
fake=${FAKE_APISERVER:-$build/bin/fake-apiserver}  # one that knows endless bodies
invoke="$build/bin/tessaryn-invoke"
for b in "$fake" "$invoke"; do [ -x "$b" ] || { echo "endless_lists: $b not built" >&2; exit 1; }; done

work=$(mktemp -d)
fake_pid=
cleanup() {
  [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" NO_PROXY='*' no_proxy='*' HTTPS_PROXY= https_proxy=
export KUBECONFIG="$work/kubeconfig.yaml"

"$fake" --kubeconfig-out "$KUBECONFIG" >"$work/fake.out" &
fake_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/fake.out" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready' "$work/fake.out" || { echo "endless_lists: the fake did not start" >&2; exit 1; }
echo '{"apiVersion":"v1","kind":"Pod","metadata":{"name":"web","namespace":"shop"}}' >"$work/pod.json"
kubectl create --raw /_fake/objects -f "$work/pod.json" >/dev/null

list='list_resources {"context":"fake-token","apiVersion":"v1","kind":"Pod","namespace":"","fieldSelector":"","labelSelector":""}'

# Runs the script through the dispatcher; prints its peak RSS and what each list answered.
run() {
  local label=$1 script=$2
  /usr/bin/time -f '%M %e %U %S' -o "$work/time" "$invoke" --timeout 600 <"$script" >"$work/out" 2>/dev/null || true
  read -r rss wall user sys < <(tail -1 "$work/time")
  printf '%-28s peak rss %7.1f MB  wall %6.1f s  cpu %6.1f s\n' "$label" "$(echo "$rss" | awk '{print $1/1024}')" \
    "$wall" "$(echo "$user $sys" | awk '{print $1+$2}')"
  tail -n +2 "$work/out" | cut -c1-150 | sed 's/^/    /'
}

printf '%s\n' 'list_contexts {}' "$list" >"$work/one"
printf '%s\n' 'list_contexts {}' "&$list" "&$list" "&$list" "sleep 1" "$list" >"$work/three"
run "one ordinary list" "$work/one"
for body in '{"start":"{\"kind\":\"PodList\",\"items\":[{\"metadata\":{\"name\":\"","piece":"x"}' \
            '{"start":"{\"kind\":\"PodList\",\"items\":[","piece":"{\"metadata\":{\"name\":\"p\",\"namespace\":\"n\"}},"}'; do
  echo "{\"path\":\"/api/v1/pods\",\"times\":3,\"endless\":$body}" >"$work/fault.json"
  kubectl create --raw /_fake/faults -f "$work/fault.json" >/dev/null
  case $body in *'"piece":"x"'*) label="three endless strings" ;; *) label="three endless item lists" ;; esac
  run "$label" "$work/three"
  kubectl delete --raw /_fake/faults >/dev/null
done
