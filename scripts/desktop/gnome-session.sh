# Starts a headless GNOME Shell on Wayland (sourced by desktop-check.sh after
# desktop_setup) with two virtual monitors, 1920x1080 and 1280x1024, a private
# session bus and a stand-in system bus. Exports WAYLAND_DISPLAY and
# XDG_CURRENT_DESKTOP to the checks; the shell answers on the session bus
# (org.gnome.Mutter.DisplayConfig, org.gnome.Shell) when this returns.
desktop_install gnome-shell mutter gnome-screenshot dconf-service dconf-cli gsettings-desktop-schemas \
  libglib2.0-bin dbus-daemon xwayland python3 python3-dbus

desktop_session_bus || return 1
desktop_system_bus || return 1
desktop_export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome

desktop_spawn gnome-shell gnome-shell --headless --wayland \
  --virtual-monitor 1920x1080 --virtual-monitor 1280x1024

gnome_ready() {
  as_user gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.GetCurrentState >/dev/null &&
    as_user gdbus introspect --session --dest org.gnome.Shell --object-path /org/gnome/Shell >/dev/null
}
if ! desktop_wait 60 gnome_ready; then
  desktop_log "gnome-shell did not start; see $DESKTOP_BASE/gnome-shell.log"
  return 1
fi
socket="$(cd "$DESKTOP_RUNTIME" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -n1)"
[ -n "$socket" ] && desktop_export "WAYLAND_DISPLAY=$socket"
return 0
