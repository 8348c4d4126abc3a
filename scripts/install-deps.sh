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
  libxml2-utils cmark chromium desktop-file-utils appstream libfaketime locales tzdata
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# CI runs the tests in a German locale (.ci/run): a fresh machine has only C and C.UTF-8.
# The locale is generated once; later runs find it and do nothing.
locales=(de_DE.UTF-8)
for l in "${locales[@]}"; do
  # `locale -a` writes de_DE.utf8 for de_DE.UTF-8.
  listed=$(echo "$l" | sed 's/\.UTF-8$/.utf8/')
  if ! locale -a 2>/dev/null | grep -qx "$listed"; then
    echo "Generating the locale $l"
    if grep -q "^# *$l UTF-8" /etc/locale.gen 2>/dev/null; then
      "${sudo_cmd[@]}" sed -i "s/^# *$l UTF-8/$l UTF-8/" /etc/locale.gen
    elif ! grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "$l UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo_cmd[@]}" locale-gen
  fi
done
