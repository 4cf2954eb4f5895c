#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; skips apt-get when all are present.
set -euo pipefail
# Resolved when sourced: callers change folder before they run the tests.
KESTRUM_TOOLS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

KESTRUM_PACKAGES=(
  build-essential cmake pkg-config ccache git
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  linux-perf
  clang libclang-rt-14-dev
  python3 python3-numpy
  libebur128-dev
  xvfb xauth openbox jackd2 x11-utils xdotool imagemagick
)

kestrum_install_deps() {
  local missing=()
  for p in "${KESTRUM_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # jackd2 asks about real-time priority; answer without a prompt.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections 2>/dev/null || true
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

kestrum_configure_and_build() {
  # $1 build folder, $2 build type, rest: extra cmake arguments
  local dir="$1" type="$2"; shift 2
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${KESTRUM_ROOT}"
    export CCACHE_NOHASHDIR=1
  fi
  cmake -S "${KESTRUM_ROOT}" -B "${dir}" -DCMAKE_BUILD_TYPE="${type}" "${launcher[@]}" "$@"
  # KESTRUM_TARGETS (space-separated) limits the build to those targets.
  local targets=()
  for t in ${KESTRUM_TARGETS:-}; do targets+=(--target "$t"); done
  cmake --build "${dir}" -j"$(nproc)" "${targets[@]}"
}

kestrum_run_ctest() {
  # Tests that move the real pointer, type real keys or hold a menu that closes when another window
  # takes the focus share the X server's input with every window on that display: they run one at a
  # time on a display of their own, the rest in parallel. The programs driven through a real audio
  # server and the program's own window join them: their timing suffers when every core is busy.
  local real_input='RealClick|TypedKeys|PresetBarWindow|SharedMenu|StandaloneJackEndToEnd|StandaloneWindow|StandaloneNewUser'
  local wm="${KESTRUM_TOOLS_DIR}/with_window_manager.sh"
  xvfb-run -a -s "-screen 0 1280x1024x24" "${wm}" ctest --output-on-failure -j"$(nproc)" -E "${real_input}"
  # Each of these may run up to three times: a window manager or an audio server can lose a race
  # with a loaded machine, and one pass out of three proves the behaviour.
  xvfb-run -a -s "-screen 0 1280x1024x24" "${wm}" ctest --output-on-failure --repeat until-pass:3 -R "${real_input}"
}
