# Sourced by the standalone's end-to-end scripts: uses the JACK server test.sh started, or starts
# one of its own (dummy driver, no sound card) under a name nobody else uses, recording its pid in
# the caller's "pids" array and its log in "$work/jackd.log".  Argument: the name's prefix.
# Under load, JACK's own tools now and then hang for good while closing their client: give each
# call a few seconds, so a hung one counts as a failed try instead of holding the test.
jack_lsp() { timeout -k 1 5 jack_lsp "$@"; }
jack_connect() { timeout -k 1 5 jack_connect "$@"; }

use_jack_dummy_server() {
  if [ -z "${JACK_DEFAULT_SERVER:-}" ] || ! jack_lsp >/dev/null 2>&1; then
    export JACK_DEFAULT_SERVER="$1-$$"
    jackd --no-realtime -d dummy -r 48000 -p 128 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  jack_lsp >/dev/null 2>&1 || { echo "JACK server did not start"; cat "$work/jackd.log" 2>/dev/null; exit 1; }
}
