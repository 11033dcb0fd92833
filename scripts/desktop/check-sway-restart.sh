#!/usr/bin/env bash
# sway: the pictures due after a restart of Lunessa (restart-check.sh), read
# back with grim; the last run, which set nothing at its start, also puts the
# pictures back after `swaymsg reload`. Then a second sway session of the
# user (a new login, which shows none of the pictures of the first): Lunessa
# started there must set every output once. Run by desktop-check.sh inside
# sway-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/restart-check.sh"
GRAB='grim -o {output} {file}'
restart_check wayland "$GRAB" 3000 --reload
status=$?

cat >"$DESKTOP_HOME/sway-second.conf" <<CONF
exec env >"$DESKTOP_RUNTIME/sway-second.env"
CONF
chown "$DESKTOP_USER:$DESKTOP_USER" "$DESKTOP_HOME/sway-second.conf"
desktop_spawn sway-second env -u SWAYSOCK -u WAYLAND_DISPLAY WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=0 \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$DESKTOP_HOME/sway-second.conf"
second=$DESKTOP_LAST_PID
if ! desktop_wait 20 grep -q '^SWAYSOCK=' "$DESKTOP_RUNTIME/sway-second.env"; then
  desktop_fail "restart, new session: a second sway session starts" "see $DESKTOP_BASE/sway-second.log"
  exit 1
fi
sock="$(sed -n 's/^SWAYSOCK=//p' "$DESKTOP_RUNTIME/sway-second.env")"
wayland="$(sed -n 's/^WAYLAND_DISPLAY=//p' "$DESKTOP_RUNTIME/sway-second.env")"
second_sway() { as_user SWAYSOCK="$sock" WAYLAND_DISPLAY="$wayland" "$@"; }
# The outputs of the first session, by name, mode and place.
second_sway swaymsg -q create_output && second_sway swaymsg -q create_output &&
  second_sway swaymsg -q output HEADLESS-1 mode 1920x1080 pos 0 0 scale 1 &&
  second_sway swaymsg -q output HEADLESS-2 mode 1280x1024 pos 1920 0 scale 1 ||
  { desktop_fail "restart, new session: the second session's outputs are set up"; status=1; }

second_sway QT_QPA_PLATFORM=wayland "$(desktop_tool lunessa-wallpaper-check)" --library "$DESKTOP_HOME/restart-check" \
  --settle-ms 3000 --grab "$GRAB" --restart 20:30 --switches 1 2>>"$DESKTOP_BASE/check-sway-restart.log" |
  restart_label "new session at 20:30" | tee -a "$DESKTOP_RESULTS"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
kill -TERM -- "-$second" 2>/dev/null
exit "$status"
