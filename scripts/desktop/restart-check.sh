# The restart check of a desktop that Lunessa switches the pictures on
# (sourced by check-<desktop>-restart.sh): a time-based wallpaper (06:00,
# 12:00, 18:00) is applied at 10:00 and followed to 12:00 and back to 07:00,
# then Lunessa ends; a later run at 20:00 must set the 18:00 picture once, and
# a run after it at 20:30 must set nothing, each read back from the desktop.
# Every run is its own process on the same library and settings, with the
# engine's clock set to its time.

# restart_label TEXT: puts "restart, TEXT: " before the check of every line.
restart_label() { sed "s/^\(PASS\|FAIL\) [^:]*: /&restart, $1: /"; }

# restart_check QT_PLATFORM GRAB SETTLE_MS [OPTION...]: OPTIONs go to the last run.
restart_check() {
  local platform="$1" grab="$2" settle="$3" log="$DESKTOP_BASE/check-$DESKTOP_NAME-restart.log" status=0
  shift 3
  local tool library="$DESKTOP_HOME/restart-check"
  tool="$(desktop_tool lunessa-wallpaper-check)"
  local args=(--library "$library" --settle-ms "$settle")
  [ -n "$grab" ] && args+=(--grab "$grab")
  as_user QT_QPA_PLATFORM="$platform" "$tool" "${args[@]}" 2>>"$log" | restart_label "first run" |
    tee -a "$DESKTOP_RESULTS"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  as_user QT_QPA_PLATFORM="$platform" "$tool" "${args[@]}" --restart 20:00 --switches 1 2>>"$log" |
    restart_label "run at 20:00" | tee -a "$DESKTOP_RESULTS"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  as_user QT_QPA_PLATFORM="$platform" "$tool" "${args[@]}" --restart 20:30 --switches 0 "$@" 2>>"$log" |
    restart_label "run at 20:30" | tee -a "$DESKTOP_RESULTS"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  return "$status"
}
