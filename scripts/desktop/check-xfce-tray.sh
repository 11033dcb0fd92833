#!/usr/bin/env bash
# Xfce: Lunessa's icon in the panel's tray, whose StatusNotifierWatcher is the
# real one the unit tests fake. Run by desktop-check.sh inside
# xfce-session.sh's session.
#  1. Lunessa started in the session registers its item with the panel's
#     watcher, and the item answers the host with its Status.
#  2. The panel goes and comes back (a restart): the new watcher knows the
#     item again, and Lunessa ran on meanwhile (its window was open).
#  3. SIGTERM ends Lunessa, and the watcher drops the item.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
LOG="$DESKTOP_BASE/check-xfce-tray.log"
desktop_install procps >/dev/null
status=0

items() {
  as_user gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
    2>/dev/null
}
registered() { items | grep -q "org.kde.StatusNotifierItem-$1-"; }
unregistered() { ! registered "$1"; }
panel_pid() { pgrep -u "$DESKTOP_USER" -x xfce4-panel | head -n1; }

desktop_spawn lunessa-tray QT_QPA_PLATFORM=xcb "$LUNESSA_BUILD/lunessa"
desktop_wait 30 pgrep -u "$DESKTOP_USER" -x lunessa
app="$(pgrep -u "$DESKTOP_USER" -x lunessa | head -n1)"
if [ -z "$app" ]; then
  desktop_fail "Lunessa starts" "see $DESKTOP_BASE/lunessa-tray.log"
  exit 1
fi

# 1. The item in the panel's tray.
if desktop_wait 60 registered "$app"; then
  desktop_pass "the panel's watcher lists Lunessa's item"
  answer="$(as_user gdbus call --session --dest "org.kde.StatusNotifierItem-$app-1" \
    --object-path /StatusNotifierItem --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem Status 2>>"$LOG")"
  case "$answer" in
    *Active*) desktop_pass "the item answers the host: Status $answer" ;;
    *) desktop_fail "the item answers the host" "$answer"; status=1 ;;
  esac
else
  desktop_fail "the panel's watcher lists Lunessa's item" "$(items)"
  status=1
fi

# 2. The panel restarts.
panel="$(panel_pid)"
if [ -n "$panel" ]; then
  kill "$panel"
  desktop_wait 20 test -z "$(panel_pid)"
  desktop_spawn xfce4-panel-again xfce4-panel
  if desktop_wait 60 registered "$app"; then
    desktop_pass "a restarted panel lists the item again"
  else
    desktop_fail "a restarted panel lists the item again" "$(items)"
    status=1
  fi
  if kill -0 "$app" 2>/dev/null; then
    desktop_pass "Lunessa ran on while the panel was away"
  else
    desktop_fail "Lunessa ran on while the panel was away"
    status=1
  fi
else
  desktop_fail "the panel runs"
  status=1
fi

# 3. SIGTERM.
kill -TERM "$app"
if desktop_wait 20 test ! -e "/proc/$app"; then
  desktop_pass "SIGTERM ends Lunessa"
else
  desktop_fail "SIGTERM ends Lunessa"
  kill -KILL "$app" 2>/dev/null
  status=1
fi
if desktop_wait 20 unregistered "$app"; then
  desktop_pass "the watcher drops the item of the ended process"
else
  desktop_fail "the watcher drops the item of the ended process" "$(items)"
  status=1
fi
exit "$status"
