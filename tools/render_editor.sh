#!/usr/bin/env bash
# Renders the editor on each page, with the tuner overlay and with a dialog open, to PNG files
# under a virtual display:  tools/render_editor.sh [build folder] [output folder]
set -euo pipefail
KESTRUM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${KESTRUM_ROOT}/build}"
out="${2:-${build}/editor-renders}"

cmake --build "${build}" --target KestrumRenderEditor -j3
mkdir -p "${out}"

# JUCE wants a window manager's atoms: openbox provides them on the virtual display.
# The processor installs the factory presets on its first tick: into a throw-away home.
home="$(mktemp -d)"
trap 'rm -rf "${home}"' EXIT
HOME="${home}" xvfb-run -a -s "-screen 0 1280x1024x24" env -u XDG_CONFIG_HOME \
  "${KESTRUM_ROOT}/tools/with_window_manager.sh" "${build}/tools/editor_render/KestrumRenderEditor" "${out}"
