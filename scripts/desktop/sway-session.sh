# Starts a headless sway session (sourced by desktop-check.sh after
# desktop_setup). Two outputs: HEADLESS-1 1920x1080 at 0,0 and HEADLESS-2
# 1280x1024 at 1920,0, scale 1. Exports SWAYSOCK, WAYLAND_DISPLAY and DISPLAY
# (Xwayland, started with the session) to the checks.
desktop_install sway swaybg grim xwayland dbus-daemon python3

desktop_session_bus || return 1

cat >"$DESKTOP_HOME/sway.conf" <<CONF
xwayland enable
# The session's environment as sway's children see it, for the checks.
exec env >"$DESKTOP_RUNTIME/sway.env"
CONF
chown "$DESKTOP_USER:$DESKTOP_USER" "$DESKTOP_HOME/sway.conf"

desktop_spawn sway env WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=0 WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman sway -c "$DESKTOP_HOME/sway.conf"
if ! desktop_wait 20 grep -q '^SWAYSOCK=' "$DESKTOP_RUNTIME/sway.env"; then
  desktop_log "sway did not start; see $DESKTOP_BASE/sway.log"
  return 1
fi
for var in SWAYSOCK WAYLAND_DISPLAY DISPLAY; do
  value="$(sed -n "s/^$var=//p" "$DESKTOP_RUNTIME/sway.env")"
  [ -n "$value" ] && desktop_export "$var=$value"
done
desktop_export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland

as_user swaymsg -q create_output && as_user swaymsg -q create_output || { desktop_log "swaymsg create_output failed"; return 1; }
as_user swaymsg -q output HEADLESS-1 mode 1920x1080 pos 0 0 scale 1 &&
  as_user swaymsg -q output HEADLESS-2 mode 1280x1024 pos 1920 0 scale 1 || { desktop_log "the outputs could not be set up"; return 1; }
