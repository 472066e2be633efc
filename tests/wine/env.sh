# Sourced by the Wine scripts: the settings every Wine call of the tests uses.
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
# A 64-bit prefix: the program runs there as users run it, a 32-bit process
# under WOW64 (Program Files (x86), the 32-bit registry view, SysWOW64).
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko download prompts, no desktop menu entries outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export DISPLAY=${LUMO_DISPLAY:-}
