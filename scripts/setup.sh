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

# 32-bit Wine needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

# tinyxml2 is built from Debian's source package, so deb-src must be known.
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  $SUDO tee /etc/apt/sources.list.d/lumo-deb-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 cmake ninja-build
          googletest dpkg-dev xvfb xauth file)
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
