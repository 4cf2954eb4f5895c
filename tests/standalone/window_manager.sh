# Sourced by the standalone's window scripts: JUCE needs a window manager's atoms, so openbox is
# started unless one runs on this display already; its pid goes to the caller's "pids" array and
# its log to "$work/openbox.log".
use_window_manager() {
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
    sleep 0.3  # it claims the display before it has finished starting
  fi
}
