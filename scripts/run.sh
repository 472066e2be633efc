#!/usr/bin/env bash
# Builds the uninstaller and shows it at work, as a user would see it: a Wine
# prefix of its own (build/demo-prefix) gets a complete demo install of Lumo
# (files, registry values, shortcuts, pins, data folders, helper processes,
# and things beside it that are not Lumo's), and lumo_uninstall.exe is
# started normally there, so it relaunches itself from the temporary
# directory, asks its questions and removes the install. What was there
# before and what is left after are printed item by item.
#
#   bash scripts/run.sh [--with-client]
#
# With a display (DISPLAY set) you answer the dialogs yourself. Without one
# the run happens under Xvfb: the dialog helper answers each dialog (Yes to
# the confirmation, OK to the completion box) and a screenshot of each is
# saved under build/demo/. --with-client (only without a display) also
# starts the demo client Lumo.exe, so that the uninstaller shows its "Lumo
# is running" box; the helper ends the client and presses Retry.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

with_client=0
for arg in "$@"; do
  case "$arg" in
    --with-client) with_client=1 ;;
    *) echo "usage: $0 [--with-client]" >&2; exit 2 ;;
  esac
done

if [ -z "${LUMO_DEMO_INNER:-}" ]; then
  bash scripts/setup.sh
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw --target lumo_uninstall demo_install answer_dialog -- -j2
  if [ -z "${DISPLAY:-}" ]; then
    # A display of its own (-a picks a free number), black, so a screenshot
    # trims to the dialog.
    LUMO_DEMO_INNER=headless exec xvfb-run -a \
      -s "-screen 0 1024x768x24 -br -nolisten tcp" bash "$0" "$@"
  fi
  export LUMO_DEMO_INNER=interactive
fi
mode=$LUMO_DEMO_INNER

build=$root/build
out=$build/demo
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.txt
export WINEPREFIX=$build/demo-prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine_log=$out/wine.log
: >"$wine_log"

# Wine's output always goes to files: its background services inherit the
# handles of the program that started them.
w() { wine "$@" 2>>"$wine_log" </dev/null; }

if [ ! -f "$WINEPREFIX/.lumo-demo-ready" ]; then
  echo "== preparing the Wine prefix $WINEPREFIX (once; takes a minute)"
  wineserver -k >/dev/null 2>&1 </dev/null || true
  case "$WINEPREFIX" in */demo-prefix) rm -rf "$WINEPREFIX" ;; esac
  wineboot -i >>"$wine_log" 2>&1 </dev/null
  w reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  # Without a window manager Wine draws the title bars itself.
  w reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
  # The dialogs' Chinese texts: the dialog fonts fall back to the CJK font
  # that the set-up installs (fonts-wqy-microhei).
  for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
    w reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$font" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null
  done
  wineserver -w
  for d in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$d" ]; then rm -f "$d"; mkdir -p "$d"; fi
  done
  touch "$WINEPREFIX/.lumo-demo-ready"
fi
wineserver -p >>"$wine_log" 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1 </dev/null || true' EXIT

install_dir='C:\Program Files (x86)\Kestrel\Lumo'
demo() { w "$build/tests/support/demo_install.exe" "$@" --install-dir="$install_dir"; }
answer() { w "$build/tests/tools/answer_dialog.exe" "$@"; }
user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v /Public/ | head -1)
log_file=${user_dir}AppData/Roaming/Kestrel/Logs/lumo_uninstall.log
log_start=$(stat -c %s "$log_file" 2>/dev/null || echo 0)

echo "== the demo install"
demo --remove >/dev/null
# Into a file first: the helper processes it starts would go with a pipe.
demo --create >"$out/create.txt"
sed 's/^/   /' "$out/create.txt"
echo "== before the uninstall"
demo --status | sed 's/^/   /' | tee "$out/before.txt"

shot=0
# screenshot NAME: the screen, trimmed to what is on it (the dialog).
screenshot() {
  shot=$((shot + 1))
  local file
  file=$out/$(printf '%02d' "$shot")-$1.png
  if import -window root -trim +repage "$file" 2>>"$wine_log"; then
    echo "   screenshot: $file"
  else
    echo "   (no screenshot: import failed, see $wine_log)"
  fi
}

# step TITLE BUTTON NAME: waits for the dialog, shows what it says, takes
# its screenshot and presses BUTTON. False when the dialog did not come.
step() {
  local title=$1 button=$2 name=$3 text
  text=$(answer --title="$title" --print --timeout-ms=30000) || return 1
  echo "-- dialog \"$title\":"
  echo "$text" | sed 's/^/   /'
  sleep 0.5  # let it finish drawing
  screenshot "$name"
  answer --title="$title" --press="$button" >/dev/null
  echo "   answered: $button"
}

if [ "$mode" = headless ] && [ $with_client = 1 ]; then
  demo --start-client
fi

echo "== starting lumo_uninstall.exe (it relaunches itself with --temp)"
set +e
w "$build/Uninstall/lumo_uninstall.exe"
launcher_rc=$?
set -e
echo "   the started instance exited with code $launcher_rc"
# Watches the copy from now on, so its exit code is known however fast it ends.
w "$build/tests/support/demo_install.exe" --wait-copy >"$out/copy.txt" &
watcher=$!

if [ "$mode" = headless ]; then
  step "提示" Yes confirm || echo "   no confirmation dialog came"
  if [ $with_client = 1 ]; then
    if answer --title="Lumo正在运行" --timeout-ms=10000 >/dev/null; then
      step "Lumo正在运行" Retry client-running-1
      demo --stop-client | sed 's/^/   /'
      step "Lumo正在运行" Retry client-running-2 || true
    fi
  fi
  step "KestrelLumo卸载" OK complete || echo "   no completion box came"
else
  echo "   answer the dialogs on your display"
fi

set +e
wait $watcher
set -e
echo "== $(cat "$out/copy.txt")"

echo "== what the run did (from the log: tasks, what it found, warnings, errors)"
tail -c +$((log_start + 1)) "$log_file" | sed -n 's/.*:\(INFO\|ERROR\|WARNING\):[^]]*\] /\1 /p' \
  | grep -E "run task name|^ERROR|^WARNING|fail|not exists|empty|Exists|_path = " \
  | sed 's/^/   /' | tee "$out/log.txt"

echo "== after the uninstall"
demo --status | sed 's/^/   /' | tee "$out/after.txt"

echo
echo "log:         $log_file"
if [ "$mode" = headless ]; then
  echo "screenshots: $out/*.png"
fi
cat <<'EOF'
The uninstaller confirms, waits for the client to close, finds the install,
ends the helper processes, unpins the client from the taskbar and the Start
menu, unregisters and uninstalls the manifest's modules, removes its
registry entries, shortcuts, files, directories and data folders, clears the
leftovers and its parking directory, and says goodbye. "leaves" items must
still be there. What is scheduled for deletion at restart goes when the
demo prefix's Wine server next starts (the next run of this script).
EOF
