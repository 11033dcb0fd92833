# Sourced by the scripts that need a private virtual X server.
#
# start_xvfb RUNTIME_DIR SCREEN_GEOMETRY
#   Starts Xvfb on a free display number (it writes the number to
#   RUNTIME_DIR/display, its log to RUNTIME_DIR/xvfb.log) and waits up to ten
#   seconds for it. Sets XVFB_PID as soon as the server is started, and
#   XVFB_DISPLAY (":N") once it is ready. Returns 1 when it did not come up.
start_xvfb() {
  local runtime="$1" geometry="$2"
  exec 3>"$runtime/display"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset >"$runtime/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec 3>&-
  for _ in $(seq 1 100); do
    [ -s "$runtime/display" ] && break
    sleep 0.1
  done
  [ -s "$runtime/display" ] || return 1
  XVFB_DISPLAY=":$(head -n1 "$runtime/display")"
}
