#!/usr/bin/env bash
# prefix.sh start|stop: creates the test prefix once and keeps one wineserver
# up for the whole run (a restarted server would perform pending restart-time
# renames). Wine's own output goes to files: background services inherit the
# handles of the program that started them.
set -u
. "$(dirname "$0")/env.sh"
log="$WINEPREFIX.log"

case "${1:-}" in
start)
  mkdir -p "$(dirname "$WINEPREFIX")"
  # A prefix without the mark is the rest of an interrupted set-up (or one
  # Wine made by itself), and one of another architecture was made before
  # the tests ran in a 64-bit prefix: end its server and build it anew.
  if [ ! -f "$WINEPREFIX/.lumo-ready" ] ||
     ! grep -qs '^#arch=win64' "$WINEPREFIX/system.reg"; then
    wineserver -k >>"$log" 2>&1 </dev/null || true
    case "$WINEPREFIX" in */wineprefix) rm -rf "$WINEPREFIX" ;; esac
    wineboot -i >>"$log" 2>&1 </dev/null || { cat "$log"; exit 1; }
    reg() { wine reg "$@" >>"$log" 2>&1 </dev/null; }
    # No graphics: windows exist, nothing is drawn.
    reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    # A crash ends the process instead of waiting in a debugger.
    reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    # Both registry views: 32-bit and 64-bit processes read their own.
    for view in 32 64; do
      reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f /reg:$view
      reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f /reg:$view
    done
    # Let that server end, so the registry is saved and the one kept for the
    # run below starts from it.
    wineserver -w
    # The user folders are links to $HOME: make them real folders in the prefix.
    for d in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$d" ]; then rm -f "$d"; mkdir -p "$d"; fi
    done
    # A second drive, D:, on a folder of the prefix, for tests that need
    # paths on two different roots.
    mkdir -p "$WINEPREFIX/drive_d"
    ln -sfn ../drive_d "$WINEPREFIX/dosdevices/d:"
    touch "$WINEPREFIX/.lumo-ready"
  fi
  # One server for the whole run: a restart would perform the renames that
  # tests schedule for the next restart.
  wineserver -p >>"$log" 2>&1 </dev/null
  echo "wine prefix ready: $WINEPREFIX"
  ;;
stop)
  wineserver -k >>"$log" 2>&1 </dev/null || true
  echo "wineserver stopped"
  ;;
*)
  echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
