#!/usr/bin/env bash
# Renders the standalone window (banner over the editor), with the settings card open and with a
# message dialog over the card, and with the File menu open, to PNG files, under a virtual display with openbox and a JACK
# dummy server:  tools/render_standalone.sh [build folder] [output folder]
set -euo pipefail
KESTRUM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${KESTRUM_ROOT}/build}"
out="$(realpath -m "${2:-${build}/standalone-renders}")"

cmake --build "${build}" --target Kestrum_Standalone KestrumStandaloneWindowDriver -j3
bash "${KESTRUM_ROOT}/tests/standalone/window_under_xvfb.sh" \
  "${build}/Kestrum_artefacts/Release/Standalone/Kestrum" \
  "${build}/tests/standalone/KestrumStandaloneWindowDriver" "${out}"
ls "${out}"/*.png
