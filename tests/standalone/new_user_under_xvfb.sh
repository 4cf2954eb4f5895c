#!/usr/bin/env bash
# A new user's first session with the shipped program, by real pointer clicks (xdotool) in a real
# window (Xvfb with openbox) against a real JACK server (dummy driver); each step's screenshot is
# kept as a test artefact:
#  1. first start with a fresh HOME: the recordings-folder chooser opens by itself; its Open
#     button takes the folder it offers;
#  2. SETTINGS opens the audio settings card; a click in the card's rounded corner keeps it open,
#     a click on the dimmed area beside it closes it;
#  3. LIVE, then REC and STOP: the take's two files are in the chosen folder;
#  4. the window's close button quits with status 0, the folder and the state saved;
#  5. a second start with that folder opens no chooser; REC records take 2 straight away; MUTED,
#     then the terminal it was started from goes (SIGHUP): it quits with status 0 and saves.
# Arguments: the standalone program, the artefact folder.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/window_session.sh"
open_window_session kestrum-new-user "$0" "$@"
standalone="$1" artefacts="$2"
mkdir -p "$artefacts"

home="$work/home"
settings="$home/.config/Kestrum/Kestrum.settings"
takes="$home/Documents/Kestrum/Recordings"
mkdir -p "$home"
fail() { echo "$*"; shot failure; tail -20 "$work/program.log" 2>/dev/null; exit 1; }
shot() { import -window root "$artefacts/$1.png" 2>/dev/null || true; }

# Sets X, Y, WIDTH and HEIGHT to a window's place on screen (xdotool's own geometry counts the
# window manager's frame twice).
geometry() {
  local info
  info="$(xwininfo -id "$1")"
  X="$(awk '/Absolute upper-left X:/{print $4}' <<<"$info")"
  Y="$(awk '/Absolute upper-left Y:/{print $4}' <<<"$info")"
  WIDTH="$(awk '/Width:/{print $2}' <<<"$info")"
  HEIGHT="$(awk '/Height:/{print $2}' <<<"$info")"
}

start_program() {
  # (A hang-up ignored by whoever started this script, nohup, must not be passed on.)
  env --default-signal=HUP HOME="$home" XDG_CONFIG_HOME="$home/.config" "$standalone" >"$work/program.log" 2>&1 &
  app=$!
  pids+=($app)
  window=""
  for _ in $(seq 150); do
    window="$(xdotool search --onlyvisible --name '^Kestrum$' 2>/dev/null | head -1 || true)"
    if [ -n "$window" ]; then
      geometry "$window"
      [ "$WIDTH" = 992 ] && [ "$HEIGHT" = 769 ] && return 0
    fi
    sleep 0.1
  done
  fail "the program showed no 992 x 769 window"
}

# Window-relative positions in the 992 x 769 content (banner 49 px over the editor).
# (No --sync: xdotool would wait for a move that never comes when the pointer is there already.)
click() { xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.1 click 1; sleep 0.6; }
# Mean brightness (0..1) of an editor area left of the settings card: the card's layer dims it.
side_brightness() { import -window root -crop 120x300+$((X + 24))+$((Y + 300)) -format "%[fx:mean]" info:; }
darker() { python3 -c "import sys; sys.exit(0 if float('$1') < 0.7 * float('$2') else 1)"; }
chooser() { xdotool search --onlyvisible --name '^Choose Kestrum recordings folder$' 2>/dev/null | head -1 || true; }
wait_for_chooser() {
  for _ in $(seq "$1"); do [ -n "$(chooser)" ] && return 0; sleep 0.1; done
  return 1
}
settings_value() { grep -o "name=\"$1\" val=\"[^\"]*\"" "$settings" 2>/dev/null | sed 's/.*val="\(.*\)"/\1/'; }

# 1. First start: the chooser asks where takes go and offers Documents/Kestrum/Recordings.
start_program
wait_for_chooser 100 || fail "no recordings-folder chooser on the first start"
shot 01-first-run-chooser
geometry "$(chooser)"
# JUCE's own chooser: Open sits at the bottom right, left of the resize corner.
xdotool mousemove $((X + WIDTH - 57)) $((Y + HEIGHT - 25)) sleep 0.1 click 1
for _ in $(seq 50); do [ -z "$(chooser)" ] && break; sleep 0.1; done
[ -z "$(chooser)" ] || fail "the chooser stayed open after Open"
[ -d "$takes" ] || fail "the offered folder $takes was not created"
geometry "$window"
shot 02-folder-chosen

# 2. The settings card: opened from SETTINGS, kept by a click in its corner, closed beside it.
before="$(side_brightness)"
click 920 24
opened="$(side_brightness)"
shot 03-settings-open
darker "$opened" "$before" || fail "SETTINGS opened no card (brightness $before -> $opened)"
click 176 82  # inside the card's rectangle, outside its rounded corner
darker "$(side_brightness)" "$before" || fail "a click in the card's corner closed it"
click 90 720
shot 04-settings-closed-beside
darker "$(side_brightness)" "$before" && fail "a click beside the card left it open"

# 3. LIVE, then a take: REC, a moment of sound, STOP.
click 72 24
click 800 24
sleep 1.5
shot 05-recording
click 800 24
for _ in $(seq 50); do [ -s "$takes/Kestrum Rec 1 Amp.wav" ] && [ -s "$takes/Kestrum Rec 1 DI.wav" ] && break; sleep 0.1; done
shot 06-take-saved
[ -s "$takes/Kestrum Rec 1 Amp.wav" ] && [ -s "$takes/Kestrum Rec 1 DI.wav" ] \
  || { ls -la "$takes"; fail "take 1 is not in $takes"; }

# 4. The close button quits with status 0; the folder, the state and the position are saved.
xdotool windowactivate --sync "$window" key alt+F4  # openbox closes the window as its close button does
rc=0
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app" || rc=$?
[ "$rc" -eq 0 ] || fail "the program ended with status $rc after its close button"
[ "$(settings_value recordingsFolderPath)" = "$takes" ] || fail "recordings folder not saved: $(cat "$settings")"
[ "$(settings_value recordingsFolderPrompted)" = 1 ] || fail "the prompt was not remembered"
for key in filterState windowX windowY; do
  grep -q "name=\"$key\"" "$settings" || fail "\"$key\" was not saved"
done

# 5. The second start asks nothing; REC records take 2 at once, in the same folder.
start_program
sleep 2
[ -z "$(chooser)" ] || fail "the chooser opened again although the folder exists"
shot 07-second-start
click 800 24
sleep 1
click 800 24
for _ in $(seq 50); do [ -s "$takes/Kestrum Rec 2 Amp.wav" ] && break; sleep 0.1; done
[ -s "$takes/Kestrum Rec 2 Amp.wav" ] || { ls -la "$takes"; fail "take 2 is not in $takes"; }
click 72 24
[ "$(settings_value shouldMuteInput)" = 0 ] || fail "the first session did not save LIVE"
kill -HUP "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
rc=0
wait "$app" || rc=$?
[ "$rc" -eq 0 ] || fail "the program ended with status $rc on SIGHUP"
[ "$(settings_value shouldMuteInput)" = 1 ] || fail "MUTED was not saved on SIGHUP: $(cat "$settings")"
echo "new user ok: screenshots in $artefacts"
