#!/usr/bin/env bash
# The running app's idle RSS and the time to its first figures, cold (no parse cache) and
# after a restart (the cache the cold run saved):
#   bench/app-memory.sh --projects DIR [--app BINARY] [--runs N] [--settle S] [--tool-delay S] [--no-tray]
# DIR is a `.claude/projects` folder (bench/gen_session_logs.py makes one); it is linked in, never written.
# Each run is a throw-away world: HOME and XDG folders in a temporary folder, its own network
# namespace with no network (the price download and any usage request fail at once), Xvfb with
# a bare tray host (bench/xembed-tray.c; --no-tray leaves it out, and the popover shows as a
# window after 5 s), a
# private D-Bus session bus and gnome-keyring, and fake `claude`, `codex` and `agy` first on
# PATH (`claude` answers its version and a logged-out status, each run after --tool-delay
# seconds, as the real tool's start-up takes). Per run, one line:
#   cold|restart first_ms=... (process start to the log's first "costSummary:") shown_ms=...
#   (to the first figures published: those of the saved cache, or else the first cycle's)
#   cycle_ms=... (to the first cycle's "[refresh] Usage:") rss_mib=... (VmRSS --settle seconds
#   after that)
#   anon_mib=... file_mib=... (its anonymous and file-backed parts)
# APP_MEMORY_LOG=FILE keeps the app's log, APP_MEMORY_SMAPS=PREFIX each run's /proc/PID/smaps.
# APP_MEMORY_WRAP="CMD ..." starts the app under CMD (env, perf); the RSS is then CMD's unless it execs.
# Needs root or user namespaces for `unshare -n`; runs on the cores it is given (taskset).
set -euo pipefail

app=$(cd "$(dirname "$0")/.." && pwd)/build/src/app/vondrel
projects=
runs=1
settle=10
toolDelay=0
tray=1
while [ $# -gt 0 ]; do
  case $1 in
    --projects) projects=$2; shift 2 ;;
    --app) app=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --tool-delay) toolDelay=$2; shift 2 ;;
    --no-tray) tray=0; shift ;;
    *) echo "usage: $0 --projects DIR [--app BINARY] [--runs N] [--settle S] [--tool-delay S] [--no-tray]" >&2; exit 2 ;;
  esac
done
[ -d "$projects" ] || { echo "no projects folder: $projects" >&2; exit 2; }
[ -x "$app" ] || { echo "no app binary: $app" >&2; exit 2; }
projects=$(cd "$projects" && pwd)
app=$(cd "$(dirname "$app")" && pwd)/$(basename "$app")

if [ -z "${APP_MEMORY_INSIDE:-}" ]; then
  exec env APP_MEMORY_INSIDE=1 unshare -n "$0" --projects "$projects" --app "$app" --runs "$runs" \
    --settle "$settle" --tool-delay "$toolDelay" $([ "$tray" = 1 ] || echo --no-tray)
fi

root=$(mktemp -d /tmp/app-memory.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

export HOME=$root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME/.claude" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" \
  "$root/bin"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ln -s "$projects" "$HOME/.claude/projects"

cat >"$root/bin/claude" <<EOF
#!/bin/sh
sleep $toolDelay
case "\$1" in
  --version) echo "2.1.3 (Claude Code)" ;;
  auth) echo '{"loggedIn":false,"authMethod":"none","apiProvider":"firstParty"}'; exit 1 ;;
esac
EOF
for tool in codex agy; do
  printf '#!/bin/sh\nsleep %s\nexit 1\n' "$toolDelay" >"$root/bin/$tool"
done
chmod +x "$root/bin/"*
export PATH=$root/bin:$PATH

display=$((90 + RANDOM % 900))
Xvfb ":$display" -nolisten tcp -screen 0 1920x1080x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$display
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
if [ "$tray" = 1 ]; then
  cc -O2 -o "$root/xembed-tray" "$(dirname "$0")/xembed-tray.c" -lX11
  exec {trayOut}< <(exec "$root/xembed-tray")
  pids+=($!)
  read -r -u "$trayOut" _
fi

exec {busOut}< <(exec dbus-daemon --session --nofork --print-address=1 2>/dev/null)
pids+=($!)
read -r -u "$busOut" DBUS_SESSION_BUS_ADDRESS
export DBUS_SESSION_BUS_ADDRESS
echo throwaway-bench-password | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 150); do [ -f "$XDG_DATA_HOME/keyrings/login.keyring" ] && break; sleep 0.1; done

log=$XDG_STATE_HOME/Kestrovane/Kestrovane-app.log
now() { date +%s.%N; }
# Milliseconds from `start` (seconds) to the first log line after `from` that holds a `text`.
msTo() { # start from text...
  local stamp start=$1 from=$2 patterns=()
  shift 2
  for text in "$@"; do patterns+=(-e "$text"); done
  stamp=$(tail -n +"$from" "$log" | grep -m1 -F "${patterns[@]}" | cut -d' ' -f1 | tr -d '[]') || return 1
  [ -n "$stamp" ] || return 1
  python3 -c "import sys,datetime as d;t=d.datetime.fromisoformat(sys.argv[1].replace('Z','+00:00')).timestamp();print(round((t-float(sys.argv[2]))*1000))" \
    "$stamp" "$start"
}
kib() { awk -v k="$2" '$1 == k { print $2 }' "/proc/$1/$3"; }

one() { # label
  local from=1 start pid first shown cycle rss anon file
  [ -f "$log" ] && from=$(($(wc -l <"$log") + 1))
  start=$(now)
  ${APP_MEMORY_WRAP:-} "$app" >"$root/app.out" 2>&1 &
  pid=$!
  for _ in $(seq 1200); do
    [ -f "$log" ] && tail -n +"$from" "$log" | grep -q -F '[refresh] Usage:' && break
    kill -0 "$pid" 2>/dev/null || { echo "the app ended early" >&2; cat "$root/app.out" >&2; exit 1; }
    sleep 0.05
  done
  first=$(msTo "$start" "$from" 'costSummary:')
  shown=$(msTo "$start" "$from" '[init] Figures from the saved parse cache' '[refresh] Usage:')
  cycle=$(msTo "$start" "$from" '[refresh] Usage:')
  sleep "$settle"
  rss=$(kib "$pid" VmRSS: status)
  anon=$(kib "$pid" RssAnon: status)
  file=$(kib "$pid" RssFile: status)
  [ -n "${APP_MEMORY_SMAPS:-}" ] && cp "/proc/$pid/smaps" "$APP_MEMORY_SMAPS.$1"
  kill -TERM "$pid"
  wait "$pid" || true
  printf '%s first_ms=%s shown_ms=%s cycle_ms=%s rss_mib=%.1f anon_mib=%.1f file_mib=%.1f\n' "$1" "$first" \
    "$shown" "$cycle" \
    "$(echo "$rss/1024" | bc -l)" "$(echo "$anon/1024" | bc -l)" "$(echo "$file/1024" | bc -l)"
}

for _ in $(seq "$runs"); do
  rm -rf "$XDG_DATA_HOME/Kestrovane"
  one cold
  one restart
done
grep -m1 -F 'refresh: scanned=' "$log" >&2 || true
[ -n "${APP_MEMORY_LOG:-}" ] && cp "$log" "$APP_MEMORY_LOG"
true
