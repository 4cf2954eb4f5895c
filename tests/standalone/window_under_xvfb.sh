#!/usr/bin/env bash
# The standalone program in a real window (Xvfb with openbox) against a real JACK server (dummy
# driver): it starts with a fresh HOME, shows its 992 x 769 window, opens the settings card from
# the banner (screenshots kept as test artefacts), and quits cleanly on SIGTERM with its settings
# saved.  Arguments: the standalone program, the window driver, the artefact folder.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/window_session.sh"
open_window_session kestrum-window "$0" "$@"
standalone="$1" driver="$2" artefacts="$3"
mkdir -p "$artefacts"

make_home() { # a fresh HOME on JACK with a recordings folder, so no first-run chooser opens
  local home="$1"
  mkdir -p "$home/.config/Kestrum" "$home/Recordings"
  cat >"$home/.config/Kestrum/Kestrum.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="kestrumStandalonePreferredDriverType" val="JACK"/>
  <VALUE name="recordingsFolderPath" val="$home/Recordings"/>
  <VALUE name="recordingsFolderPrompted" val="1"/>
</PROPERTIES>
XML
}
run_in() { local home="$1"; shift; exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" "$@"; }
settings_has() { grep -q "name=\"$2\"" "$1/.config/Kestrum/Kestrum.settings"; }

quit_and_check() { # pid, home, log: SIGTERM quits with status 0 and the state reaches the file
  local pid="$1" home="$2" log="$3" rc=0
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || { echo "the program ended with status $rc on SIGTERM"; cat "$log"; exit 1; }
  for key in filterState audioSetup windowX windowY; do
    settings_has "$home" "$key" || { echo "\"$key\" was not saved on SIGTERM"; cat "$home/.config/Kestrum/Kestrum.settings"; exit 1; }
  done
}

# 1. The shipped program: its window is 992 x 769 (banner over the editor).
make_home "$work/home1"
run_in "$work/home1" "$standalone" >"$work/standalone.log" 2>&1 &
app=$!
pids+=($app)
geometry=""
for _ in $(seq 150); do
  # The program's own top-level window (the frame around it belongs to openbox).
  # A window that goes while the tree is walked fails the walk (BadWindow): try again.
  id="$(xwininfo -root -tree 2>/dev/null | awk '/"Kestrum": \("Kestrum" "Kestrum"\)/  && !found {print $1; found=1}')" || id=""
  if [ -n "$id" ] && info="$(xwininfo -id "$id" 2>/dev/null)" && echo "$info" | grep -q "Map State: IsViewable"; then
    geometry="$(echo "$info" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
    [ "$geometry" = "992x769" ] && break  # mapped first, sized to its content a moment later
  fi
  sleep 0.1
done
[ "$geometry" = "992x769" ] || { echo "window geometry '$geometry', expected 992x769"; { xwininfo -root -tree | grep -i kestrum || true; }; tail -5 "$work/standalone.log"; exit 1; }
quit_and_check "$app" "$work/home1" "$work/standalone.log"

# 2. The same application renders its window, opens the settings card from SETTINGS, shows a
#    message over it and opens the File menu; the screenshots are kept.
make_home "$work/home2"
run_in "$work/home2" "$driver" "$artefacts" >"$work/driver.log" 2>&1 &
drv=$!
pids+=($drv)
for _ in $(seq 200); do [ -f "$work/home2/window-result" ] && break; sleep 0.1; done
result="$(cat "$work/home2/window-result" 2>/dev/null || echo "no result")"
[ "$result" = "rendered 992x769" ] || { echo "driver: $result"; cat "$work/driver.log"; exit 1; }
for png in window.png window-settings.png window-settings-focus.png window-settings-message.png window-settings-reset.png window-file-menu.png; do
  [ -s "$artefacts/$png" ] || { echo "missing screenshot $png"; exit 1; }
done
quit_and_check "$drv" "$work/home2" "$work/driver.log"
echo "window ok: 992x769, screenshots in $artefacts"
