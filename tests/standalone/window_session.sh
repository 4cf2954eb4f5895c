# Sourced by the scripts that drive the standalone program's window. open_window_session PREFIX
# SCRIPT ARGS...: without a display the script runs again under Xvfb; then a scratch folder
# "$work", openbox and a JACK dummy server are set up, all stopped when the script ends.
open_window_session() {
  local prefix="$1" script="$2"
  shift 2
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$script" "$@"
  fi
  export JACK_NO_START_SERVER=1
  local here
  here="$(dirname "${BASH_SOURCE[0]}")"
  source "$here/work_folder.sh"
  use_work_folder "$prefix"
  source "$here/window_manager.sh"
  use_window_manager
  source "$here/jack_dummy_server.sh"
  use_jack_dummy_server
}
