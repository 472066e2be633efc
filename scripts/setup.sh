#!/usr/bin/env bash
# Installs what building and testing the uninstaller needs on a Debian machine.
# Idempotent: every step checks first, so a warm run takes seconds.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
third_party="$here/third_party"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

need_update=0
apt_updated=0
apt_update() {
  if [ "$apt_updated" = 0 ]; then
    $SUDO apt-get update -qq
    apt_updated=1
  fi
}

# The tests run in a 64-bit prefix (wine64), where the 32-bit program runs
# under WOW64 (wine32, from the i386 architecture).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

# tinyxml2 is built from Debian's source package, so deb-src must be known.
# The source entries are derived from the machine's own binary entries for
# its release (same mirror, suites and components), so whatever mirror the
# machine is configured with serves the sources too.
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "setup: cannot tell the Debian release from /etc/os-release" >&2
    exit 1
  fi
  # Each entry as "options|URI|suite|components"; the options (the key the
  # entry is signed with, the architectures) carry over to its deb-src twin.
  entries=$(
    {
      # One-line format: deb [options] URI suite component...
      cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v rel="$codename" '
          $1 == "deb" {
            i = 2; options = ""
            if ($i ~ /^\[/) {
              options = $i
              while ($i !~ /\]$/) { i++; options = options " " $i }
              i++
            }
            uri = $i; suite = $(i + 1); comps = ""
            for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps " " $j
            if (suite == rel || suite == rel "-updates")
              print options "|" uri "|" suite "|" substr(comps, 2)
          }'
      # deb822 format: stanzas of Types/URIs/Suites/Components/Signed-By.
      cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk -v rel="$codename" '
          function flush(   n, us, ss, a, b, options) {
            if (types ~ /(^| )deb( |$)/ && enabled != "no") {
              options = ""
              # A key file carries over; an inline key block does not (apt
              # then checks against the keys it trusts anyway).
              if (signed ~ /^\//) options = "[signed-by=" signed "]"
              n = split(uris, us, " "); split(suites, ss, " ")
              for (a = 1; a <= n; a++)
                for (b in ss)
                  if (ss[b] == rel || ss[b] == rel "-updates")
                    print options "|" us[a] "|" ss[b] "|" comps
            }
            types = uris = suites = comps = enabled = signed = ""
          }
          /^[ \t]*$/ { flush(); next }
          /^#/ { next }
          /^[ \t]/ { next }
          { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
            if (key == "types") types = $0; else if (key == "uris") uris = $0
            else if (key == "suites") suites = $0
            else if (key == "components") comps = $0
            else if (key == "signed-by") signed = $0
            else if (key == "enabled") enabled = tolower($0) }
          END { flush() }'
    } | sort -u)
  if [ -z "$entries" ]; then
    echo "setup: no apt source of Debian $codename is configured on this machine;" >&2
    echo "setup: add one (deb and deb-src) and run again" >&2
    exit 1
  fi
  echo "$entries" | while IFS='|' read -r options uri suite comps; do
    echo "deb-src ${options:+$options }$uri $suite $comps"
  done | $SUDO tee /etc/apt/sources.list.d/lumo-deb-src.list >/dev/null
  need_update=1
fi

# fonts-wqy-microhei: a CJK font, so the dialogs' Chinese texts render in
# the demo (scripts/run.sh); imagemagick: its "import" takes the demo's
# screenshots.
packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine64 wine32:i386 cmake ninja-build
          googletest dpkg-dev xvfb xauth file fonts-wqy-microhei imagemagick)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "$need_update" = 1 ] || [ ${#missing[@]} -gt 0 ]; then
  apt_update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# tinyxml2 sources, unpacked once into third_party/.
if ! ls -d "$third_party"/tinyxml2-*/tinyxml2.cpp >/dev/null 2>&1; then
  mkdir -p "$third_party"
  apt_update
  (cd "$third_party" && apt-get source -qq -o APT::Sandbox::User=root tinyxml2 >/dev/null)
fi

# GoogleTest sources come with the googletest package.
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "setup: /usr/src/googletest is missing" >&2
  exit 1
fi
echo "setup: ok"
