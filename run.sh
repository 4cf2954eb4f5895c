#!/usr/bin/env bash
# Installs what is missing, builds Kestrum in Release and starts the standalone program.
set -euo pipefail
KESTRUM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${KESTRUM_ROOT}/tools/deps.sh"

kestrum_install_deps
kestrum_configure_and_build "${KESTRUM_ROOT}/build" Release

app="${KESTRUM_ROOT}/build/Kestrum_artefacts/Release/Standalone/Kestrum"
echo "Built: ${app}"
echo "VST3:  ${KESTRUM_ROOT}/build/Kestrum_artefacts/Release/VST3/Kestrum.vst3"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the standalone program needs a graphical session, so it is not started."
  exit 0
fi
exec "${app}"
