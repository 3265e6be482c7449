#!/usr/bin/env bash
# Benchmark of velmora-scores: requests per second and p99 latency of the
# leaderboard page and of the score post, at 64 connections over a board of
# 100,000 players, on SQLite and on PostgreSQL, beside nginx serving a static
# file of the page's size in the same run. Then the posts again on a disk
# whose sync is slow: SLOW-SYNC-LIBRARY (loaded with LD_PRELOAD into the
# server, and into PostgreSQL) makes every fsync wait SLOW_SYNC_MS first,
# which shows whether a slow sync limits the rate of posts or only their
# latency. Everything runs twice: on the machine as it is, then with a CPU
# hog beside it (HOGS busy processes, one per core by default), and the
# table gives each run's share of nginx's rate in the same phase.
#
#   bench.sh SERVER-BINARY SEED-BINARY [SLOW-SYNC-LIBRARY]
# Environment: PLAYERS (100000), SECONDS_EACH (10), CONNECTIONS (64),
# SLOW_SYNC_MS (5; 0 skips the slow-sync runs), HOGS (busy processes for the
# second phase, $(nproc); 0 skips it),
# THREADS (wrk threads, 2), SERVER_THREADS (event loops of the server, 4:
# fewer than nginx's worker per core, as wrk shares the machine; one loop per
# core measured slower here, for the page above all)
set -euo pipefail

server=$1
seed=$2
slow_lib=${3:-}
slow_ms=${SLOW_SYNC_MS:-5}
[[ -z "$slow_lib" ]] && slow_ms=0
here=$(cd "$(dirname "$0")" && pwd)
players=${PLAYERS:-100000}
seconds=${SECONDS_EACH:-10}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
server_threads=${SERVER_THREADS:-4}
hogs=${HOGS:-$(nproc)}

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "bench-server: $tool is missing (tools/bootstrap installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/velmora-scores-bench-XXXXXX)
chmod 755 "$work"
pids=()
pg_stop=""
hog_pids=()
stop_hogs() {
  for pid in "${hog_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hog_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  hog_pids=()
}
cleanup() {
  stop_hogs
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n "$pg_stop" ]]; then eval "$pg_stop" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + RANDOM % 20000))
}

# Starts the server on $1 (a --db URL), with the environment in $server_env;
# sets server_port and appends the pid.
server_env=()
start_server() {
  local out="$work/server-$RANDOM.out"
  env "${server_env[@]}" "$server" --listen 127.0.0.1:0 --db "$1" "${@:2}" --rate 0 --threads "$server_threads" \
    >"$out" 2>"$out.err" &
  server_pid=$!
  pids+=($server_pid)
  for _ in $(seq 1 300); do
    if grep -q '^listening on' "$out"; then
      server_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out")
      return 0
    fi
    sleep 0.1
  done
  echo "bench-server: the server did not start:" >&2
  cat "$out.err" >&2
  exit 1
}

# Stops the server start_server started last (nginx may have started since).
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || true
  local kept=()
  for pid in "${pids[@]}"; do [[ "$pid" == "$server_pid" ]] || kept+=("$pid"); done
  pids=("${kept[@]}")
}

results=()
phase=quiet
# run NAME URL [page|post]: one wrk run; records "phase|name|rps|p99ms|non2xx".
run() {
  local name=$1 url=$2 kind=${3:-}
  local args=(-t"$threads" -c"$connections" -d"${seconds}s" --latency)
  [[ -n "$kind" ]] && args+=(-s "$here/load.lua")
  local out
  out=$(wrk "${args[@]}" "$url" -- "$players" "$kind")
  local rps p99 bad
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  # wrk prints the latency in us, ms or s; the table is in milliseconds.
  p99=$(awk '$1 == "99%" {
    v = $2
    if (v ~ /us$/) { sub(/us$/, "", v); v = v / 1000 }
    else if (v ~ /ms$/) { sub(/ms$/, "", v) }
    else if (v ~ /s$/) { sub(/s$/, "", v); v = v * 1000 }
    printf "%.2f", v
  }' <<<"$out")
  bad=$(awk '/Non-2xx or 3xx responses:/ {print $5}' <<<"$out")
  results+=("$phase|$name|${rps:-0}|${p99:-0}|${bad:-0}")
  printf '  %-28s %10s req/s   p99 %7s ms   errors %s\n' "$name" "${rps:-?}" "${p99:-?}" "${bad:-0}"
}

echo "bench-server: $players players, $connections connections, $threads wrk threads," \
  "$server_threads server loops, ${seconds}s a run, $(nproc) cores"

# --- SQLite ---
"$seed" "sqlite:$work/scores.db" "$players"
start_server "sqlite:$work/scores.db"
base="http://127.0.0.1:$server_port"
sample="/get/velmo/webviewleaderboard/alltime/5000/bench-$((players / 2))"
mkdir -p "$work/www"
curl -sf "$base$sample" -o "$work/www/page.html"
page_bytes=$(stat -c %s "$work/www/page.html")

# nginx with its stock settings for a static file, one worker per core.
nginx_port=$(free_port)
mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 1 50); do curl -sf "http://127.0.0.1:$nginx_port/page.html" -o /dev/null && break; sleep 0.1; done

echo "page: $page_bytes bytes"
stop_server

slow_env=()
if [[ "$slow_ms" != 0 ]]; then
  cp "$slow_lib" "$work/slow-sync.so"
  chmod 755 "$work/slow-sync.so"
  slow_env=(LD_PRELOAD="$work/slow-sync.so" SYNC_DELAY_US=$((slow_ms * 1000)))
fi

# --- PostgreSQL: a private server of the Debian package, default durability ---
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [[ -z "$pg_bin" ]]; then
  echo "bench-server: PostgreSQL is not installed; no PostgreSQL figures" >&2
  exit 1
fi
as_pg=()
if [[ $(id -u) -eq 0 ]]; then
  as_pg=(runuser -u postgres --)
  mkdir -p "$work/pg" && chown postgres "$work/pg"
else
  mkdir -p "$work/pg"
fi
pg_port=$(free_port)
"${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg/data" -A trust -U postgres -E UTF8 --locale=C >/dev/null
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
  -o "-p $pg_port -k $work/pg -c listen_addresses=127.0.0.1 -c max_connections=50" start >/dev/null
pg_stop="${as_pg[*]} $pg_bin/pg_ctl -D $work/pg/data -m fast -w stop"
pg_url="postgresql://postgres@127.0.0.1:$pg_port/postgres"
"$seed" "$pg_url" "$players"

pg_start() {
  "${as_pg[@]}" env "$@" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
    -o "-p $pg_port -k $work/pg -c listen_addresses=127.0.0.1 -c max_connections=50" start >/dev/null
}
pg_restart() {
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null
  pg_start "$@"
}

# Every run of one phase, nginx first.
measure() {
  echo "$phase: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  run "nginx static file" "http://127.0.0.1:$nginx_port/page.html"
  start_server "sqlite:$work/scores.db"
  run "sqlite page" "http://127.0.0.1:$server_port" page
  run "sqlite post" "http://127.0.0.1:$server_port" post
  stop_server
  start_server "sqlite:$work/scores.db" --fast-sync
  run "sqlite post, --fast-sync" "http://127.0.0.1:$server_port" post
  stop_server
  if [[ "$slow_ms" != 0 ]]; then
    server_env=("${slow_env[@]}")
    start_server "sqlite:$work/scores.db"
    run "sqlite post, sync ${slow_ms}ms" "http://127.0.0.1:$server_port" post
    stop_server
    server_env=()
  fi
  start_server "$pg_url"
  run "postgresql page" "http://127.0.0.1:$server_port" page
  run "postgresql post" "http://127.0.0.1:$server_port" post
  stop_server
  if [[ "$slow_ms" != 0 ]]; then
    pg_restart "${slow_env[@]}"
    start_server "$pg_url"
    run "postgresql post, sync ${slow_ms}ms" "http://127.0.0.1:$server_port" post
    stop_server
    pg_restart
  fi
}

measure
if [[ "$hogs" != 0 ]]; then
  phase=busy
  echo "busy: $hogs CPU hogs beside the runs"
  for _ in $(seq 1 "$hogs"); do
    sh -c 'while :; do :; done' &
    hog_pids+=($!)
  done
  measure
  stop_hogs
fi

echo
echo "velmora-scores against nginx (static file of $page_bytes bytes), $connections connections:"
printf '  %-6s %-28s %12s %10s %10s %8s\n' "phase" "run" "req/s" "p99 ms" "of nginx" "errors"
for r in "${results[@]}"; do
  IFS='|' read -r ph label rps p99 bad <<<"$r"
  [[ "$label" == "nginx static file" ]] && nginx_rps=$rps
  share=$(awk -v a="$rps" -v b="$nginx_rps" 'BEGIN { printf "%.0f%%", (b > 0) ? 100 * a / b : 0 }')
  printf '  %-6s %-28s %12s %10s %10s %8s\n' "$ph" "$label" "$rps" "$p99" "$share" "$bad"
done
echo "  (goals: page and post at least 30% of nginx on each engine, p99 under 20 ms, on the quiet machine)"
