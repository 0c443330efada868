# Sourced by the scripts that need a display of their own.
#   start_xvfb [WxHxD] [Xvfb options...]
# starts an Xvfb on a free display number (the server picks it), waits until
# it answers, exports DISPLAY and sets XVFB_PID. stop_xvfb ends it. Several
# runs side by side (ctest -j, parallel checkouts) never share a display.

start_xvfb() {
  local geometry=${1:-1280x720x24}
  shift || true
  local numfile
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset "$@" 3>"$numfile" \
    >/dev/null 2>&1 &
  XVFB_PID=$!
  local n=""
  for _ in $(seq 100); do
    n=$(tr -dc 0-9 <"$numfile")
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$numfile"
  if [ -z "$n" ]; then
    echo "start_xvfb: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "start_xvfb: Xvfb on $DISPLAY does not answer" >&2
  return 1
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}
