# Starts a headless GNOME Shell on Wayland (sourced by desktop-check.sh after
# desktop_setup) with two virtual monitors, 1920x1080 and 1280x1024 (or
# GNOME_MONITORS, e.g. "3840x2160 2560x1440"), a private session bus and a
# stand-in system bus. GNOME_FRACTIONAL=1 turns on fractional scaling (Mutter's
# logical layout mode) for the user before the shell starts. Exports
# WAYLAND_DISPLAY and XDG_CURRENT_DESKTOP to the checks; the shell answers on
# the session bus (org.gnome.Mutter.DisplayConfig, org.gnome.Shell) when this
# returns.
desktop_install gnome-shell mutter gnome-screenshot dconf-service dconf-cli gsettings-desktop-schemas \
  libglib2.0-bin dbus-daemon xwayland python3 python3-dbus wayland-utils

desktop_session_bus || return 1
desktop_system_bus || return 1
desktop_export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome

if [ "${GNOME_FRACTIONAL:-0}" = 1 ]; then
  as_user dconf write /org/gnome/mutter/experimental-features "['scale-monitor-framebuffer']" ||
    { desktop_log "fractional scaling could not be turned on"; return 1; }
fi
# A permanent display change waits for the answer to GNOME's own prompt
# ("Keep these display settings?"); unanswered, GNOME puts the earlier
# configuration back after 20 s and stores nothing. This extension is the
# user answering Keep, and logs each prompt to gnome-shell.log.
extension="$DESKTOP_HOME/.local/share/gnome-shell/extensions/keep-display-changes@lunessa-check"
mkdir -p "$extension"
cat >"$extension/metadata.json" <<'JSON'
{"uuid": "keep-display-changes@lunessa-check", "name": "Keep display changes",
 "description": "Answers GNOME's prompt after a permanent display change with Keep", "shell-version": ["43"]}
JSON
cat >"$extension/extension.js" <<'JS'
const GLib = imports.gi.GLib;
let handler = 0;
function init() {}
function enable() {
    handler = global.window_manager.connect('confirm-display-change', () => {
        log('lunessa-check: GNOME asks to keep a display change; answering Keep');
        GLib.timeout_add(GLib.PRIORITY_DEFAULT, 200, () => {
            global.window_manager.complete_display_change(true);
            return GLib.SOURCE_REMOVE;
        });
    });
}
function disable() {
    if (handler)
        global.window_manager.disconnect(handler);
    handler = 0;
}
JS
chown -R "$DESKTOP_USER:$DESKTOP_USER" "$DESKTOP_HOME/.local"
as_user dconf write /org/gnome/shell/enabled-extensions "['keep-display-changes@lunessa-check']" ||
  { desktop_log "the extension could not be enabled"; return 1; }
monitors=()
for size in ${GNOME_MONITORS:-1920x1080 1280x1024}; do monitors+=(--virtual-monitor "$size"); done
desktop_spawn gnome-shell gnome-shell --headless --wayland "${monitors[@]}"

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
