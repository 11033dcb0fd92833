# Starts KDE Plasma on KWin Wayland's virtual backend (sourced by
# desktop-check.sh after desktop_setup): three outputs of 1920x1080 side by
# side, kactivitymanagerd and plasmashell inside the session, a private
# session bus. Exports WAYLAND_DISPLAY and XDG_CURRENT_DESKTOP=KDE to the
# checks; KWin answers kscreen-doctor and plasmashell is on the bus when this
# returns.
desktop_install kwin-wayland plasma-workspace plasma-desktop kactivitymanagerd libkf5screen-bin qtwayland5 \
  wayland-utils dbus-daemon python3

desktop_session_bus || return 1
desktop_export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true \
  KDE_SESSION_VERSION=5

# kwin_wayland carries a file capability (CAP_SYS_NICE) that a container may
# refuse to execute; a copy has none.
install -m 0755 "$(command -v kwin_wayland)" "$DESKTOP_BASE/kwin_wayland"
activities="$(dpkg -L kactivitymanagerd | grep -m1 '/kactivitymanagerd$')"
cat >"$DESKTOP_BASE/plasma-inner.sh" <<INNER
#!/bin/sh
# What KWin runs inside its session; KWin ends with it.
"$activities" &
QT_QPA_PLATFORM=wayland exec plasmashell
INNER
chmod 0755 "$DESKTOP_BASE/plasma-inner.sh"

socket=lunessa-kde
desktop_spawn kwin "$DESKTOP_BASE/kwin_wayland" --virtual --width 1920 --height 1080 --output-count 3 \
  --socket "$socket" --exit-with-session "$DESKTOP_BASE/plasma-inner.sh"
desktop_export "WAYLAND_DISPLAY=$socket"

kde_ready() {
  [ "$(as_user kscreen-doctor -j 2>/dev/null | /usr/bin/python3 -c 'import json, sys
print(sum(1 for o in json.load(sys.stdin)["outputs"] if o["enabled"]))' 2>/dev/null)" = 3 ] &&
    as_user dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell \
      org.freedesktop.DBus.Peer.Ping >/dev/null
}
if ! desktop_wait 90 kde_ready; then
  desktop_log "KWin or plasmashell did not start; see $DESKTOP_BASE/kwin.log"
  return 1
fi
return 0
