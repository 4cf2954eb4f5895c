# Sourced by the standalone's end-to-end scripts: a scratch folder "$work" and a "pids" array for
# the processes the script starts; when the script ends they are stopped and the folder removed.
use_work_folder() { # $1: the folder name's prefix
  work="$(mktemp -d "/tmp/$1-XXXXXX")"
  pids=()
  trap end_work EXIT
}

end_work() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work"; }
}
