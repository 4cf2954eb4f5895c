#!/usr/bin/env bash
# Installs what is missing, builds Kestrum with its tests and runs every test.
set -euo pipefail
KESTRUM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${KESTRUM_ROOT}/tools/deps.sh"

kestrum_install_deps
kestrum_configure_and_build "${KESTRUM_ROOT}/build" Release -DKESTRUM_BUILD_TESTS=ON

cd "${KESTRUM_ROOT}/build"

# A JACK server with its dummy driver (no sound card needed) for the tests that drive the
# standalone program through a real audio server; its own name keeps parallel runs apart.
export JACK_DEFAULT_SERVER="kestrum-test-$$"
export JACK_NO_START_SERVER=1
jackd --no-realtime -n "${JACK_DEFAULT_SERVER}" -d dummy -r 48000 -p 128 -C 2 -P 2 >jackd-test.log 2>&1 &
jackd_pid=$!
trap 'kill "${jackd_pid}" 2>/dev/null || true; wait "${jackd_pid}" 2>/dev/null || true' EXIT
for _ in $(seq 100); do timeout -k 1 5 jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

# Tests that open windows get a virtual display.
kestrum_run_ctest
