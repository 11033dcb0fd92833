# Starts Xfce on an X server with real RandR outputs (sourced by
# desktop-check.sh after desktop_setup): Xorg with the dummy video driver and
# three outputs side by side, DUMMY0 1920x1080 at 0,0, DUMMY1 1280x1024 at
# 1920,0 and DUMMY2 1024x768 at 3200,0, then xfwm4, xfdesktop and xfce4-panel
# as the user on a private session bus (xfconfd starts by activation).
# Xvfb's monitors have no outputs, so xfdesktop would see only one of them.
# Exports DISPLAY and XDG_CURRENT_DESKTOP to the checks.
desktop_install xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils x11-apps xfdesktop4 xfconf xfwm4 \
  python3-gi gir1.2-gtk-3.0 \
  xfce4-panel dbus-daemon

cat >"$DESKTOP_BASE/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 512000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 4800 1200
  EndSubSection
EndSection
CONF

# The X server runs as root (the dummy driver needs no device); it takes
# local clients of any user.
setsid Xorg -displayfd 3 -config "$DESKTOP_BASE/xorg.conf" -logfile "$DESKTOP_BASE/Xorg.log" -noreset -nolisten tcp \
  3>"$DESKTOP_BASE/display" >"$DESKTOP_BASE/xorg.out" 2>&1 </dev/null &
DESKTOP_PIDS+=("$!")
if ! desktop_wait 20 test -s "$DESKTOP_BASE/display"; then
  desktop_log "Xorg did not start; see $DESKTOP_BASE/Xorg.log"
  return 1
fi
display=":$(head -n1 "$DESKTOP_BASE/display")"
desktop_export "DISPLAY=$display" XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_TYPE=x11
export DISPLAY="$display"

# xfdesktop lists the outputs it shows under their names as it draws their
# backdrops; it has been seen to abort while loading its first backdrops, and
# is started again then.
# The list is read whole first: under pipefail, grep -q leaving early would
# fail the pipe with xfconf-query's SIGPIPE exactly when the list is long.
xfdesktop_lists() {
  local properties
  properties="$(as_user xfconf-query -c xfce4-desktop -l 2>/dev/null)" || return 1
  grep -q "/monitor$1/" <<<"$properties"
}
xfdesktop_runs() { pgrep -u "$DESKTOP_USER" -x xfdesktop >/dev/null; }
xfdesktop_ready() { xfdesktop_lists DUMMY0 && xfdesktop_lists DUMMY1 && xfdesktop_lists DUMMY2; }
# xfdesktop_wait SECONDS TEST...: like desktop_wait, restarting xfdesktop when it stopped.
xfdesktop_wait() {
  local deadline=$((SECONDS + $1)) restarts=0
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    if ! xfdesktop_runs && [ "$restarts" -lt 3 ]; then
      restarts=$((restarts + 1))
      desktop_spawn "xfdesktop-again-$restarts" xfdesktop
    fi
    sleep 1
  done
  return 1
}
# How many monitors a GTK client that connects now is given. For a while after
# the outputs were set up, GTK is given the first output alone; xfwm4 and
# xfdesktop started then keep a desktop of that size for good.
gtk_monitors() {
  xrandr >/dev/null 2>&1
  as_user /usr/bin/python3 -c 'import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
print(Gdk.Display.get_default().get_n_monitors())' 2>/dev/null
}
gtk_sees_all() { [ "$(gtk_monitors)" = 3 ]; }

xrandr --addmode DUMMY1 1280x1024 && xrandr --addmode DUMMY2 1024x768 &&
  xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary --output DUMMY1 --mode 1280x1024 --pos 1920x0 \
    --output DUMMY2 --mode 1024x768 --pos 3200x0 || { desktop_log "the outputs could not be set up"; return 1; }
desktop_session_bus || return 1
desktop_wait 60 gtk_sees_all || { desktop_log "GTK is given $(gtk_monitors) monitors of 3"; return 1; }

# GTK's accessibility bridge makes blocking calls to the accessibility bus;
# desktop icons would add file manager and thumbnailer calls: neither is needed.
desktop_export NO_AT_BRIDGE=1
as_user xfconf-query -c xfce4-desktop -p /desktop-icons/style -n -t int -s 0
desktop_spawn xfwm4 xfwm4 --compositor=off
desktop_spawn xfdesktop xfdesktop
desktop_spawn xfce4-panel xfce4-panel
# Up to three minutes: a loaded machine draws the first backdrops slowly.
xfdesktop_wait 180 xfdesktop_ready && return 0
desktop_log "xfdesktop does not list all outputs; see $DESKTOP_BASE/xfdesktop*.log"
return 1
