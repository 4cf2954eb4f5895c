# Sourced by the standalone's end-to-end scripts: uses the JACK server test.sh started, or starts
# one of its own (dummy driver, no sound card), recording its pid in the caller's "pids" array and
# its log in "$work/jackd.log".
# JACK's shared registry holds at most eight servers, and the slot of a server that was killed
# (not stopped) is freed only when a later server starts under the same name: names therefore come
# from a small pool, never one per run, or killed runs would fill the registry for good.
# Under load, JACK's own tools now and then hang for good while closing their client: give each
# call a few seconds, so a hung one counts as a failed try instead of holding the test.
jack_lsp() { timeout -k 1 5 jack_lsp "$@"; }
jack_connect() { timeout -k 1 5 jack_connect "$@"; }

use_jack_dummy_server() {
  if [ -n "${JACK_DEFAULT_SERVER:-}" ] && jack_lsp >/dev/null 2>&1; then
    return 0
  fi
  local n pid
  for n in 0 1 2 3 4 5 6 7; do
    export JACK_DEFAULT_SERVER="kestrum-jack-$n"
    jack_lsp >/dev/null 2>&1 && continue  # another run's server
    jackd --no-realtime -d dummy -r 48000 -p 128 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      jack_lsp >/dev/null 2>&1 && break
      sleep 0.1
    done
    # A server started under the same name a moment earlier by another run wins; this one ends.
    sleep 0.3
    if kill -0 "$pid" 2>/dev/null && jack_lsp >/dev/null 2>&1; then
      pids+=("$pid")
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "JACK server did not start"
  cat "$work/jackd.log" 2>/dev/null
  exit 1
}

# A server of the script's own, which it may stop and start again under the same name (the server
# the other steps use may belong to test.sh). start_own_jack_server takes a free name from a small
# pool (see above) and sets own_server_name and own_server_pid; restart_own_jack_server stops it
# cleanly and starts it again under that name.
start_own_jack_server() {
  local n
  for n in 0 1 2 3 4 5 6 7; do
    JACK_DEFAULT_SERVER="kestrum-restart-$n" jack_lsp >/dev/null 2>&1 && continue
    own_server_name="kestrum-restart-$n"
    launch_own_jack_server && return 0
  done
  echo "no own JACK server could be started"
  exit 1
}

launch_own_jack_server() {
  JACK_DEFAULT_SERVER="$own_server_name" jackd --no-realtime -d dummy -r 48000 -p 128 -C 2 -P 2 \
    >>"$work/jackd-own.log" 2>&1 &
  own_server_pid=$!
  pids+=("$own_server_pid")
  for _ in $(seq 100); do
    kill -0 "$own_server_pid" 2>/dev/null || return 1
    JACK_DEFAULT_SERVER="$own_server_name" jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

restart_own_jack_server() {
  kill -TERM "$own_server_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$own_server_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$own_server_pid" 2>/dev/null && { echo "the JACK server did not stop"; exit 1; }
  wait "$own_server_pid" 2>/dev/null || true
  launch_own_jack_server || { echo "the JACK server did not start again"; cat "$work/jackd-own.log"; exit 1; }
}
