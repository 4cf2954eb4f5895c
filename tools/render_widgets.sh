#!/usr/bin/env bash
# Renders the editor's widgets to PNG (build/widget-gallery/widgets.png) on a virtual display with
# a window manager, as the tests see them. Needs a build with -DKESTRUM_BUILD_TESTS=ON.
set -euo pipefail
KESTRUM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${KESTRUM_ROOT}/build}"
OUT="${BUILD}/widget-gallery"

cmake --build "${BUILD}" --target KestrumWidgetGallery -j3
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "${KESTRUM_ROOT}/tools/with_window_manager.sh" "${BUILD}/tools/widget_gallery/KestrumWidgetGallery" "${OUT}"
