#!/usr/bin/env bash
# Installs what is missing, builds Kestrum with its tests and runs every test.
set -euo pipefail
KESTRUM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${KESTRUM_ROOT}/tools/deps.sh"

kestrum_install_deps
kestrum_configure_and_build "${KESTRUM_ROOT}/build" Release -DKESTRUM_BUILD_TESTS=ON

cd "${KESTRUM_ROOT}/build"
# Tests that open windows get a virtual display.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)"
