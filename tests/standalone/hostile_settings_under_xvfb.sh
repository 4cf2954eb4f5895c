#!/usr/bin/env bash
# The shipped program started on settings files that are damaged or hostile, each with its own HOME,
# in a real window (Xvfb with openbox) against a real JACK server (dummy driver). Each time it must
# show its window within seconds, tell the user, keep what was there beside the new file, quit on
# SIGTERM within seconds and leave a settings file it can read. With the settings lock held by
# another program, quitting must still save. A settings file kept elsewhere behind a symbolic link
# is saved through the link, which stays. A settings folder on a read-only disk or on a full one
# (mounted for the case; skipped where mounting is not allowed) is told, the file there stays as it
# was, and the program still quits on SIGTERM. What is no regular file (a FIFO, a device node, a
# folder behind a link, a link to a name in overlong UTF-8) and a file the user may not read (tried
# as an unprivileged user) are said not read and left exactly as they were. A save that fails at the
# close button (the disk filled, or was remounted read-only, during the session) is told in the
# window before it goes, and a second quit signal does not cut the final save short. With its JACK server stopped, closing the
# audio device hangs: the settings are saved before it, and a second quit signal then ends the
# program. A configuration folder whose path is not UTF-8 is said unknown: the program starts on
# defaults and writes nothing, neither there nor in $HOME/.config. Content that once ended the
# program at start or at quit, or held its start for minutes, does neither. Screenshots are kept as
# test artefacts.
# Arguments: the standalone program, the artefact folder.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/window_session.sh"
open_window_session kestrum-hostile-settings "$0" "$@"
standalone="$1" artefacts="$2"
mkdir -p "$artefacts"

mounted=""
unmount() { [ -z "$mounted" ] || umount "$mounted" || umount -l "$mounted"; mounted=""; }
fail() { echo "$case: $*"; tail -20 "$work/$case.log" 2>/dev/null; unmount; exit 1; }
nested() { python3 -c "import sys; d = int(sys.argv[1]); print('<a>' * d + '</a>' * d, end='')" "$1"; }
header='<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="kestrumStandalonePreferredDriverType" val="JACK"/>'

make_settings() { # case, file
  case "$1" in
    nested) { printf '%s' "$header<VALUE name=\"audioSetup\">"; nested 40000; echo '</VALUE></PROPERTIES>'; } >"$2" ;;
    escaped) { printf '%s' "$header<VALUE name=\"audioSetup\" val=\""; nested 40000 | sed 's/</\&lt;/g; s/>/\&gt;/g'; echo '"/></PROPERTIES>'; } >"$2" ;;
    truncated) echo "$header<VALUE name=\"recordingsFolderPath\" val=\"/home/some" >"$2" ;;
    fifo) mkfifo "$2" ;;
    large) truncate -s 400M "$2" ;;
    locked|readonly|full) { echo "$header<VALUE name=\"recordingsFolderPrompted\" val=\"1\"/></PROPERTIES>"; } >"$2" ;;
    symlink) mkdir -p "$home/dotfiles"
             echo "$header<VALUE name=\"recordingsFolderPrompted\" val=\"1\"/></PROPERTIES>" >"$home/dotfiles/Kestrum.settings"
             ln -s "$home/dotfiles/Kestrum.settings" "$2" ;;
    linkfolder) mkdir -p "$home/keep"; echo "the user's" >"$home/keep/notes.txt"; ln -s "$home/keep" "$2" ;;
    linkdevice) mknod "$home/null" c 1 3 && ln -s "$home/null" "$2" ;;
    # A link to a name in overlong UTF-8, that leads nowhere or to a file: no path can name it.
    linkoverlong) ln -s "$home/$(printf '\xc0\xb2%.0s' $(seq 32))" "$2" ;;
    linkoverlongfile) overlongfile="$home/$(printf '\xc0\xb2%.0s' $(seq 32)).settings"
                      echo "$header<VALUE name=\"recordingsFolderPrompted\" val=\"1\"/></PROPERTIES>" >"$overlongfile"
                      ln -s "$overlongfile" "$2" ;;
    node) mknod "$2" c 1 3 ;;
    unreadable|rootowned|closefull|closereadonly|quittwice|stalledjack|notutf8)
      echo "$header<VALUE name=\"recordingsFolderPrompted\" val=\"1\"/></PROPERTIES>" >"$2" ;;
    # Text before an element with children, which the framework's one-line writer cannot write:
    # as a value's element (read at start) and inside the stored device setup (written at quit).
    mixedvalue) echo "$header<VALUE name=\"windowPlacement\"><a>t<b><c/></b></a></VALUE></PROPERTIES>" >"$2" ;;
    mixedsetup) echo "$header<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP audioDeviceName=&quot;x&quot;&gt;t&lt;a&gt;&lt;b/&gt;&lt;/a&gt;&lt;/DEVICESETUP&gt;\"/></PROPERTIES>" >"$2" ;;
    overlong) { printf '%s' "$header<VALUE name=\"filterState\" val=\"1."; printf '\xc0\xb2%.0s' $(seq 64); echo '"/></PROPERTIES>'; } >"$2" ;;
    longmask) { printf '%s' "$header<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioDeviceOutChans=&quot;"
                head -c 3000000 /dev/zero | tr '\0' 1; echo '&quot;/&gt;"/></PROPERTIES>'; } >"$2" ;;
    # As many values as the reader's item bound allows (a name and no value each), every name
    # sharing a long prefix: 3.9 MB.
    manykeys) python3 -c 'import sys; sys.stdout.write("<PROPERTIES>" + "".join("<VALUE name=\"%s%05d\"/>" % ("k" * 220, i) for i in range(16383)) + "</PROPERTIES>")' >"$2" ;;
  esac
}

# Runs the program as an unprivileged user (root reads every file) that owns the home folder,
# with a copy of the display's key.
unprivileged() { # home
  chmod 711 "$work"
  chown -R 65534:65534 "$1"
  cp "$XAUTHORITY" "$1/.Xauthority"
  chown 65534:65534 "$1/.Xauthority"
  runas=(setpriv --reuid=65534 --regid=65534 --clear-groups env XAUTHORITY="$1/.Xauthority")
}

# What is at a path, and where it leads: kind, inode, device numbers, mode, owner, link text.
identity() { stat -c '%F %i %t:%T %a %U' "$1" 2>/dev/null || echo nothing; readlink "$1" || true; }

# Mean brightness (0..1) of a window: the message dialog dims all of it.
brightness() { import -window "$1" -format "%[fx:mean]" info: 2>/dev/null || echo 1; }
darker() { python3 -c "import sys; sys.exit(0 if float('$1') < 0.7 * float('$2') else 1)"; }

# Puts the settings folder on a disk of its own: read-only, or 64 kB and full. False when mounting
# is not allowed here.
mount_folder() { # case, folder
  local copy="$work/$1.files"
  cp -a "$2" "$copy"
  case "$1" in
    readonly) mount --bind "$copy" "$2" 2>/dev/null || return 1
              mounted="$2"
              mount -o remount,bind,ro "$2" 2>/dev/null || return 1 ;;
    full) mount -t tmpfs -o size=64k tmpfs "$2" 2>/dev/null || return 1
          mounted="$2"
          cp -a "$copy/." "$2/"
          dd if=/dev/zero of="$2/.filler" bs=1k count=64 2>/dev/null || true ;;
    # A small disk of a real file system, filled only once the program runs.
    closefull) truncate -s 8M "$work/$1.img"
               mkfs.ext4 -q -F -m 0 "$work/$1.img" 2>/dev/null || return 1
               mount -o loop "$work/$1.img" "$2" 2>/dev/null || return 1
               mounted="$2"
               cp -a "$copy/." "$2/" ;;
    # Writable at start, remounted read-only once the program runs.
    closereadonly) mount --bind "$copy" "$2" 2>/dev/null || return 1
                   mounted="$2" ;;
  esac
}

# Waits up to 10 s for the save the program makes soon after it starts: a later failure then
# comes first at the close button.
wait_for_first_save() { # settings file, inode before
  for _ in $(seq 100); do [ "$(stat -c %i "$1")" != "$2" ] && return 0; sleep 0.1; done
  return 1
}

for case in nested escaped truncated fifo large locked symlink readonly full \
            linkfolder linkdevice linkoverlong linkoverlongfile node unreadable rootowned closefull closereadonly quittwice \
            mixedvalue mixedsetup overlong longmask manykeys stalledjack notutf8; do
  home="$work/$case"
  folder="$home/.config/Kestrum"
  settings="$folder/Kestrum.settings"
  mkdir -p "$folder"
  if ! make_settings "$case" "$settings"; then echo "$case: skipped, device nodes cannot be made here"; continue; fi
  before="$(stat -c '%F %s %i' "$settings")"
  case "$case" in
    readonly|full|closefull|closereadonly)
      if ! mount_folder "$case" "$folder"; then unmount; echo "$case: skipped, mounting is not allowed here"; continue; fi
      cp "$settings" "$work/$case.before" ;;
    escaped|mixedvalue|mixedsetup|longmask) cp "$settings" "$work/$case.before" ;;
  esac
  startinode="$(stat -c %i "$settings")"
  untouchable=""
  case "$case" in fifo|linkfolder|linkdevice|linkoverlong|linkoverlongfile|node|unreadable|rootowned) untouchable=1 ;; esac
  runas=()
  case "$case" in
    unreadable) chmod 000 "$settings"; unprivileged "$home" ;;
    rootowned) chmod 600 "$settings"; unprivileged "$home"; chown 0:0 "$settings" ;;
  esac
  if [ -n "$untouchable" ]; then
    atpath="$(identity "$settings")"
    leadsto="$(readlink -f "$settings")"
    target="$(identity "$leadsto")"
  fi

  config_home="$home/.config"
  [ "$case" = notutf8 ] && { config_home="$home/conf"$'\xe9'; mkdir "$config_home"; cp "$settings" "$work/$case.before"; }
  jack=()
  if [ "$case" = stalledjack ]; then
    start_own_jack_server
    jack=(JACK_DEFAULT_SERVER="$own_server_name")
  fi

  if [ "$case" = locked ] || [ "$case" = quittwice ]; then
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a"); fcntl.lockf(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(300)' \
      "$folder/.Kestrum.settings.lock" >"$work/holder.out" &
    holder=$!
    pids+=($holder)
    for _ in $(seq 50); do grep -q held "$work/holder.out" && break; sleep 0.1; done
  fi

  "${runas[@]}" env HOME="$home" XDG_CONFIG_HOME="$config_home" "${jack[@]}" "$standalone" >"$work/$case.log" 2>&1 &
  app=$!
  pids+=($app)
  shown=""
  for _ in $(seq 150); do
    # A window that goes while the tree is walked fails the walk (BadWindow): try again.
    id="$(xwininfo -root -tree 2>/dev/null | awk '/"Kestrum": \("Kestrum" "Kestrum"\)/ && !found {print $1; found=1}')" || id=""
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable"; then shown=1; break; fi
    kill -0 "$app" 2>/dev/null || fail "the program ended at start-up"
    sleep 0.1
  done
  [ -n "$shown" ] || fail "no window within 15 s"
  sleep 1  # the window draws its content
  import -window root "$artefacts/$case.png" 2>/dev/null || true

  if [ "$case" = unreadable ] || [ "$case" = rootowned ]; then
    grep -q "could not read its settings: there is no permission to read $settings\." "$work/$case.log" || fail "the user was not told"
  elif [ "$case" = linkoverlong ] || [ "$case" = linkoverlongfile ]; then
    grep -q "could not read its settings: $settings is a link to a name that is not valid UTF-8" "$work/$case.log" \
      || fail "the user was not told"
  elif [ -n "$untouchable" ]; then
    grep -q "could not read its settings: .* not a regular file" "$work/$case.log" || fail "the user was not told"
  elif [ "$case" = closefull ] || [ "$case" = closereadonly ]; then
    grep -q "could not read\|cannot save" "$work/$case.log" && fail "told of a problem where there is none"
    wait_for_first_save "$settings" "$startinode" || true
    if [ "$case" = closefull ]; then
      dd if=/dev/zero of="$folder/.filler" bs=64k 2>/dev/null || true
    else
      mount -o remount,bind,ro "$folder" || fail "the folder could not be remounted read-only"
    fi
    cp "$settings" "$work/$case.before"
    # The close button: the save fails, and the window tells it before it goes.
    lit="$(brightness "$id")"
    xdotool windowactivate --sync "$id" key alt+F4
    told=""
    for _ in $(seq 100); do
      kill -0 "$app" 2>/dev/null || fail "the window went without telling the failed save"
      darker "$(brightness "$id")" "$lit" && { told=1; break; }
      sleep 0.1
    done
    [ -n "$told" ] || fail "no message within 10 s of the close button"
    import -window root "$artefacts/$case-told.png" 2>/dev/null || true
    if [ "$case" = closefull ]; then
      grep -q "settings could not be saved to .*: the disk holding .* is full" "$work/$case.log" || fail "the cause was not logged"
    else
      grep -q "settings could not be saved to .*: .* is on a read-only disk" "$work/$case.log" || fail "the read-only disk was not named"
      grep -q "no permission to write" "$work/$case.log" && fail "a read-only disk was called a lack of permission"
    fi
    # OK, in the middle of the 992 x 769 content, 16 px above the card's foot.
    info="$(xwininfo -id "$id")"
    x="$(awk '/Absolute upper-left X:/{print $4}' <<<"$info")" y="$(awk '/Absolute upper-left Y:/{print $4}' <<<"$info")"
    xdotool mousemove $((x + 496)) $((y + 447)) sleep 0.1 click 1
  elif [ "$case" = readonly ]; then
    grep -q "cannot save its settings: .* is on a read-only disk" "$work/$case.log" || fail "the user was not told"
  elif [ "$case" = full ]; then
    : # the disk refuses the first save, which may come only at quitting: checked below
  elif [ "$case" = locked ] || [ "$case" = symlink ] || [ "$case" = quittwice ] || [ "$case" = stalledjack ]; then
    grep -q "could not read\|cannot save" "$work/$case.log" && fail "told of a problem where there is none"
  elif [ "$case" = notutf8 ]; then
    grep -q "could not read its settings: the home folder is not known" "$work/$case.log" || fail "the user was not told"
  elif [ "$case" = mixedvalue ]; then
    grep -q "could not read some of its stored settings (windowPlacement)" "$work/$case.log" || fail "the user was not told"
    cmp -s "$folder/Kestrum.settings.damaged" "$work/$case.before" || fail "a copy of the file was not kept beside"
  elif [ "$case" = escaped ] || [ "$case" = mixedsetup ] || [ "$case" = longmask ]; then
    # A readable file whose one device-setup value cannot be used: only that value goes.
    grep -q "could not read its stored audio device setup" "$work/$case.log" || fail "the user was not told"
    cmp -s "$folder/Kestrum.settings.damaged" "$work/$case.before" || fail "a copy of the file was not kept beside"
  else
    grep -q "could not read its settings file" "$work/$case.log" || fail "the user was not told"
    [ "$(stat -c '%F %s %i' "$folder/Kestrum.settings.damaged" 2>/dev/null)" = "$before" ] \
      || fail "the damaged file was not kept beside as it was"
  fi

  if [ "$case" = stalledjack ]; then
    # The server stops answering: closing the device would wait for it for ever. The first TERM
    # saves (the window position is stored only at quitting), the next ones end the program.
    kill -STOP "$own_server_pid"
    kill -TERM "$app"
    for _ in $(seq 100); do grep -q '"windowX"' "$settings" && break; sleep 0.1; done
    for _ in $(seq 50); do kill -TERM "$app" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$app" 2>/dev/null; then
      kill -KILL "$app"; kill -CONT "$own_server_pid"
      fail "quit signals did not end the program while its audio device was closing"
    fi
    kill -CONT "$own_server_pid"
    kill -TERM "$own_server_pid"; wait "$own_server_pid" 2>/dev/null || true
  elif [ "$case" = quittwice ]; then
    # Quit signals until it ends, as a closing terminal may send more than one: the final save
    # (which waits for the held lock) must not be cut short. Once it is done, a signal may end
    # the program.
    for _ in $(seq 200); do kill -TERM "$app" 2>/dev/null || break; sleep 0.05; done
  else
    # (The cases closed by the close button quit on the message's OK.)
    [ "$case" = closefull ] || [ "$case" = closereadonly ] || kill -TERM "$app"
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  fi
  kill -0 "$app" 2>/dev/null && fail "still running 10 s after quitting"
  rc=0; wait "$app" || rc=$?
  [ "$rc" -eq 0 ] || { { [ "$case" = quittwice ] || [ "$case" = stalledjack ]; } && [ "$rc" -eq 143 ]; } || fail "ended with status $rc"
  { [ "$case" = locked ] || [ "$case" = quittwice ]; } && { kill "$holder"; wait "$holder" 2>/dev/null || true; }

  if [ -n "$untouchable" ]; then
    [ "$(identity "$settings")" = "$atpath" ] || fail "the entry at the settings path changed"
    [ "$(identity "$leadsto")" = "$target" ] || fail "what the settings path leads to changed"
    find "$home" -name '*.damaged*' | grep -q . && fail "something was moved aside"
    ls -A "$folder" | grep -q '\.tmp$' && fail "a temporary file was left"
    [ "$case" != linkfolder ] || [ "$(cat "$home/keep/notes.txt")" = "the user's" ] || fail "the folder's content changed"
    echo "$case: started on defaults, told the user and left the settings path as it was"
    continue
  fi

  if [ "$case" = notutf8 ]; then
    [ -z "$(ls -A "$config_home")" ] || fail "something was written in the unknown folder"
    cmp -s "$settings" "$work/$case.before" || fail "\$HOME/.config was used in its place"
    [ "$(ls -A "$folder")" = Kestrum.settings ] || fail "something was written beside the settings in \$HOME/.config"
    echo "$case: started on defaults, told the user, wrote nothing and quit"
    continue
  fi
  if [ "$case" = full ]; then
    grep -q "settings could not be saved to .*: the disk holding .* is full" "$work/$case.log" || fail "the cause was not logged"
  fi
  if [ "$case" = readonly ] || [ "$case" = full ] || [ "$case" = closefull ] || [ "$case" = closereadonly ]; then
    cmp -s "$settings" "$work/$case.before" || fail "the settings file was changed"
    ls -A "$folder" | grep -q '\.tmp$' && fail "a temporary file was left"
    unmount
    echo "$case: started, told the user, kept the file as it was and quit"
    continue
  fi
  if [ "$case" = symlink ]; then
    [ -L "$settings" ] || fail "the link was replaced"
    [ "$(readlink "$settings")" = "$home/dotfiles/Kestrum.settings" ] || fail "the link points elsewhere"
  fi

  # A regular, readable settings file with the state saved at quitting.
  python3 - "$settings" <<'PY' || fail "the settings file written at quitting is not readable"
import sys, xml.etree.ElementTree as ET
names = {v.get("name") for v in ET.parse(sys.argv[1]).getroot().iter("VALUE")}
sys.exit(0 if {"filterState", "windowX", "audioSetup"} <= names else 1)
PY
  if [ "$case" = locked ] || [ "$case" = symlink ] || [ "$case" = quittwice ] || [ "$case" = stalledjack ]; then echo "$case: started, quit and saved"; else echo "$case: started, told the user, kept the file, quit and saved"; fi
done
