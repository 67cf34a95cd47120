#!/usr/bin/env bash
# bench/serve/load.sh [BUILD]: load figures of zolvek-serve, on 127.0.0.1
# only, each phase bounded in time (ZOLVEK_BENCH_SECONDS, default 10) and
# count, with the example grid (zolvek-example-data) as the model "es":
#   1. GET /v1/point, keep-alive, 64 connections at random points: requests
#      a second and latency percentiles (server on SERVER_CORES, 4 threads;
#      wrk on WRK_CORES);
#   2. POST /v1/points with 1,000,000 points a request on POST_CONNECTIONS
#      (8): points a second end to end (server on POST_CORES, as many threads);
#   3. the server's resident memory idle, under IDLE (10,000) idle
#      connections, and after a flood of malformed requests, with a right
#      answer checked after each.
# Needs wrk and python3 (./install-packages); the figures are noisy on a
# shared machine.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
seconds=${ZOLVEK_BENCH_SECONDS:-10}
server_cores=${SERVER_CORES:-0-3}
wrk_cores=${WRK_CORES:-4-7}
post_cores=${POST_CORES:-0-$(($(nproc) - 1))}
idle=${IDLE:-10000}
post_connections=${POST_CONNECTIONS:-8}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$build/examples/zolvek-example-data" "$work" >/dev/null

# start CORES THREADS: a server on a free port; sets pid and port.
start() {
  taskset -c "$1" "$build/src/serve/zolvek-serve" -g "es=$work/ZOLVEK.dat" --listen 127.0.0.1:0 \
    --threads "$2" --max-points 1000000 --max-body 67108864 2>"$work/log" &
  pid=$!
  for _ in $(seq 500); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/log")
    [[ -n $port ]] && return 0
    sleep 0.01
  done
  echo "load.sh: the server did not start" >&2
  exit 1
}
stop() { kill "$pid"; wait "$pid" || true; pid=; }
rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$pid/status"; }
check() {
  local answer
  answer=$(python3 "$here/client.py" get "$port" "/v1/point?model=es&lat=40.5&lon=-5.25")
  [[ $answer == *'"value":'[0-9]* ]] || { echo "load.sh: wrong answer: $answer" >&2; exit 1; }
  echo "  answer after it: $answer"
}

echo "== GET /v1/point: server on cores $server_cores (4 threads), wrk on $wrk_cores, 64 connections, ${seconds} s"
start "$server_cores" 4
echo "  idle server: $(rss)"
taskset -c "$wrk_cores" wrk -t4 -c64 -d"${seconds}s" --latency -s "$here/point.lua" \
  "http://127.0.0.1:$port" | sed 's/^/  /'
check
stop

echo "== POST /v1/points, 1,000,000 points a request: server on cores $post_cores, $post_connections connections, ${seconds} s"
python3 "$here/client.py" body 1000000 >"$work/points.json"
echo "  body: $(stat -c %s "$work/points.json") bytes"
threads=$(taskset -c "$post_cores" nproc)
start "$post_cores" "$threads"
BODY="$work/points.json" wrk -t2 -c"$post_connections" -d"${seconds}s" --timeout 30s --latency -s "$here/points.lua" \
  "http://127.0.0.1:$port" | sed 's/^/  /'
echo "  peak memory: $(awk '/^VmHWM/ {print $2 " kB"}' "/proc/$pid/status")"
check
stop

echo "== memory: $idle idle connections, then a flood of malformed requests (${seconds} s)"
start "$server_cores" 4
echo "  idle server: $(rss)"
python3 "$here/client.py" idle "$port" "$idle" 5 "$pid"
check
taskset -c "$wrk_cores" python3 "$here/client.py" flood "$port" "$seconds" 32
echo "  after the flood: $(rss), peak $(awk '/^VmHWM/ {print $2 " kB"}' "/proc/$pid/status")"
check
stop
