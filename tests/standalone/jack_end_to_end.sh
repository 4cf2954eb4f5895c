#!/usr/bin/env bash
# The standalone program against a real JACK server (dummy driver, no sound card): it starts
# headless with a fresh HOME, registers its ports, and a take recorded from a metronome gives two
# 24-bit WAV files of equal length, sample-aligned.
# Then the server stops and starts again under the program: RESET AUDIO brings its outputs back.
# Arguments: the standalone program, the take driver, the WAV checker.
set -euo pipefail
# Clients never start a server of their own (it would outlive the test).
export JACK_NO_START_SERVER=1
standalone="$1" driver="$2" checker="$3"

work="$(mktemp -d /tmp/kestrum-e2e-XXXXXX)"

# Waits up to $2 tenths of a second for a process to end by itself; false while it still runs.
ended_within() {
  for _ in $(seq "$2"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# Asks a program to quit and, should its audio client hang on the way out, ends it for good, so
# a slow shutdown fails nothing and never holds the test until its time-out.
stop_program() {
  kill "$1" 2>/dev/null || true
  ended_within "$1" 100 || { echo "pid $1 ignored SIGTERM for 10 s; killing it"; kill -9 "$1" 2>/dev/null || true; }
  wait "$1" 2>/dev/null || true
}

pids=()
# Newest first: the clients end while their server still runs (a JACK client whose server is
# already gone can hang in its own shutdown), and the server, when the script started one, last.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_program "${pids[i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/jack_dummy_server.sh"
use_jack_dummy_server kestrum-e2e

wait_for_port() { # port, tries of 0.1 s
  for _ in $(seq "$2"); do jack_lsp 2>/dev/null | grep -qx "$1" && return 0; sleep 0.1; done
  return 1
}

ports_gone() { # within 10 s
  for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q "^Kestrum" || return 0; sleep 0.1; done
  return 1
}

make_home() { # a fresh HOME whose settings choose JACK and, for the take, a live input
  local home="$1" live="$2"
  mkdir -p "$home/.config/Kestrum"
  cat >"$home/.config/Kestrum/Kestrum.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="kestrumStandalonePreferredDriverType" val="JACK"/>
  <VALUE name="shouldMuteInput" val="$([ "$live" = live ] && echo 0 || echo 1)"/>
  <VALUE name="recordingsFolderPath" val="$home/Recordings"/>
  <VALUE name="recordingsFolderPrompted" val="1"/>
</PROPERTIES>
XML
}

# 1. The shipped program starts without a display and registers its ports.
make_home "$work/home1" muted
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home1" XDG_CONFIG_HOME="$work/home1/.config" \
  "$standalone" >"$work/standalone.log" 2>&1 &
app=$!
pids+=($app)
if ! wait_for_port "Kestrum:in_1" 100 || ! wait_for_port "Kestrum:out_2" 20; then
  echo "the standalone program registered no JACK ports"; cat "$work/standalone.log"; exit 1
fi
jack_lsp -c | grep -A1 -x "Kestrum:in_1" | grep -q "system:capture_1" \
  || { echo "input 1 is not connected to the server's capture port"; jack_lsp -c; exit 1; }
stop_program "$app"
# The killed client must be gone before the next one takes the name "Kestrum".
ports_gone || { echo "the killed program's ports stay registered"; jack_lsp; exit 1; }

# 2. A take from a metronome through the same application code, after the driver was changed to
# ALSA and back and RESET AUDIO pressed: both outputs play again, also after a restart (step 3).
jack_metro -n metro -b 240 -f 880 -A 0.5 -D 20 >"$work/metro.log" 2>&1 &
pids+=($!)
wait_for_port "metro:240_bpm" 50 || { echo "jack_metro did not start"; cat "$work/metro.log"; exit 1; }

make_home "$work/home2" live
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home2" XDG_CONFIG_HOME="$work/home2/.config" \
  "$driver" "1500 switch-driver" >"$work/driver.log" 2>&1 &
drv=$!
pids+=($drv)
for _ in $(seq 200); do [ -e "$work/home2/switched" ] && break; sleep 0.1; done
[ -e "$work/home2/switched" ] || { echo "the driver did not change its audio driver"; cat "$work/driver.log"; exit 1; }
wait_for_port "Kestrum:in_1" 100 || { echo "the driver registered no JACK ports"; cat "$work/driver.log"; exit 1; }
connected_to() { jack_lsp -c 2>/dev/null | grep -A1 -x "$1" | grep -qx "   $2"; }
outputs_connected() { connected_to Kestrum:out_1 system:playback_1 && connected_to Kestrum:out_2 system:playback_2; }
for _ in $(seq 100); do outputs_connected && break; sleep 0.1; done
# The program connects both of its outputs itself: a take must find them both active.
outputs_connected || { echo "the program's outputs are not both connected"; jack_lsp -c; cat "$work/driver.log"; exit 1; }
jack_connect metro:240_bpm Kestrum:in_1 || true
connected_to metro:240_bpm Kestrum:in_1 || { echo "the metronome could not be connected"; jack_lsp -c; exit 1; }
# JUCE learns of connection changes through its message loop: give it a moment.
sleep 0.5
touch "$work/home2/go"
ended_within "$drv" 600 || { echo "the take did not end within 60 s"; cat "$work/driver.log"; stop_program "$drv"; exit 1; }
wait "$drv" || { echo "take failed: $(cat "$work/home2/take-result" 2>/dev/null)"; cat "$work/driver.log"; exit 1; }
echo "driver: $(cat "$work/home2/take-result")"

# Debian's interpreter, which has numpy (tools/deps.sh installs python3-numpy).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$checker" "$work/home2/Recordings/Kestrum Rec 1 DI.wav" "$work/home2/Recordings/Kestrum Rec 1 Amp.wav"

# 3. The device setup that run saved brings both outputs back at the next start.
ports_gone || { echo "the driver's ports stay registered"; jack_lsp; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home2" XDG_CONFIG_HOME="$work/home2/.config" \
  "$standalone" >"$work/restart.log" 2>&1 &
app=$!
pids+=($app)
wait_for_port "Kestrum:out_2" 100 || { echo "the restarted program registered no JACK ports"; cat "$work/restart.log"; exit 1; }
for _ in $(seq 100); do outputs_connected && break; sleep 0.1; done
outputs_connected || { echo "after a restart the program's outputs are not both connected"; jack_lsp -c; exit 1; }

# 4. The audio server stops and starts again under the same name while the program runs (on a
# server of this script's own): RESET AUDIO opens the device again, both outputs connected to the
# first two playback ports.
stop_program "$app"
start_own_jack_server
export JACK_DEFAULT_SERVER="$own_server_name"
make_home "$work/home4" muted
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home4" XDG_CONFIG_HOME="$work/home4/.config" \
  "$driver" "reset-on-request" >"$work/reset.log" 2>&1 &
drv=$!
pids+=($drv)
wait_for_port "Kestrum:out_2" 100 || { echo "the program registered no JACK ports"; cat "$work/reset.log"; exit 1; }
for _ in $(seq 100); do outputs_connected && break; sleep 0.1; done
outputs_connected || { echo "before the server restart the outputs are not both connected"; jack_lsp -c; exit 1; }

restart_own_jack_server
kill -0 "$drv" 2>/dev/null || { echo "the program ended when its server stopped"; cat "$work/reset.log"; exit 1; }
touch "$work/home4/reset"
for _ in $(seq 100); do [ -e "$work/home4/reset-done" ] && break; sleep 0.1; done
[ -e "$work/home4/reset-done" ] || { echo "RESET AUDIO was not pressed"; cat "$work/reset.log"; exit 1; }
wait_for_port "Kestrum:out_2" 100 || { echo "after the server restart and RESET AUDIO the program has no ports"; jack_lsp; exit 1; }
for _ in $(seq 100); do outputs_connected && break; sleep 0.1; done
outputs_connected || { echo "after the server restart and RESET AUDIO the outputs are not both connected"; jack_lsp -c; exit 1; }
stop_program "$drv"
echo "server restart: RESET AUDIO connected both outputs again"
