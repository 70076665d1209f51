#!/usr/bin/env bash
# start|stop STATE_DIR PREFIX: one Wine prefix, one persistent wineserver and
# one Xvfb display for a whole test run, so each program start is cheap.
set -u
action=$1 state=$2 prefix=$3
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
mkdir -p "$state"

start() {
  # The display comes first: Wine's desktop process starts with the first
  # program and keeps the DISPLAY it saw for the whole session.
  if [ ! -f "$state/xvfb.pid" ] || ! kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
    for n in $(seq 90 140); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      pid=$!
      for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if kill -0 "$pid" 2>/dev/null; then
        echo "$pid" > "$state/xvfb.pid"
        echo ":$n" > "$state/display"
        break
      fi
    done
  fi
  [ -f "$state/display" ] && export DISPLAY="$(cat "$state/display")"
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
  wineserver -p 2>/dev/null || true
  wine cmd /c exit 0 >/dev/null 2>&1 || true
  echo "wine session ready (display ${DISPLAY:-none})"
}

stop() {
  wineserver -k 2>/dev/null || true
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display"
  fi
  echo "wine session stopped"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE PREFIX" >&2; exit 2 ;;
esac
