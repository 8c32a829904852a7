#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# and only those that are missing. Quiet when everything is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest
  libx11-dev libpng-dev libfontconfig-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
  tesseract-ocr tesseract-ocr-eng
  util-linux procps tzdata
  python3 python3-prometheus-client python3-yaml
  dpkg-dev file lintian desktop-file-utils appstream groff man-db
  dbus dbus-daemon at-spi2-core python3-pyatspi
  clang libclang-rt-14-dev llvm clang-format
  prometheus-node-exporter prometheus systemd
  libtomlplusplus-dev icinga2 influxdb influxdb-client
  libmosquitto-dev libssl-dev mosquitto mosquitto-clients python3-paho-mqtt openssl
  weston qt6-wayland orca
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "error: these packages are missing and installing them needs root: ${missing[*]}" >&2
  echo "       run the same command again as root or with sudo." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
