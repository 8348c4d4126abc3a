#!/usr/bin/env bash
# Installs the Debian 12 packages Tolvaren needs to build, test and run.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something is missing. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libqt6sql6-sqlite
  qt6-charts-dev qt6-svg-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  libsqlite3-dev libssl-dev zlib1g-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  dbus dbus-x11 gnome-keyring python3-dbusmock libsecret-tools
  xvfb xauth trayer xdotool fonts-dejavu-core fonts-noto-color-emoji qt6-image-formats-plugins qt6-qpa-plugins
  openssl python3 libicu-dev
  libdeflate-dev hyperfine sqlite3 poppler-utils git
  libopencv-core-dev libopencv-imgproc-dev libtesseract-dev tesseract-ocr-eng imagemagick
  libxml2-utils cmark chromium desktop-file-utils appstream libfaketime
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
