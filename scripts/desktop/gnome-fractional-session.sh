# GNOME with fractional scaling (sourced by desktop-check.sh after
# desktop_setup): gnome-session.sh with Mutter's scale-monitor-framebuffer
# on and three virtual monitors, Meta-0 3840x2160 and Meta-1 and Meta-2
# 2560x1440 (the checks lay them out and switch Meta-2 off where they need two).
GNOME_FRACTIONAL=1 GNOME_MONITORS="3840x2160 2560x1440 2560x1440" source "$(dirname "${BASH_SOURCE[0]}")/gnome-session.sh"
