#!/usr/bin/env bash
# Installs what the build, the tests and the program need on Debian 12. Idempotent and
# quiet when everything is present. Run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev
  libboost-all-dev libxml2-dev libutfcpp-dev liblog4cxx-dev libxerces-c-dev
  zlib1g-dev libminizip-dev uuid-dev
  qtbase5-dev qtdeclarative5-dev qttools5-dev qttools5-dev-tools qtdeclarative5-dev-tools
  libqt5sql5-sqlite qttranslations5-l10n
  qml-module-qtquick2 qml-module-qtquick-controls
  qml-module-qtquick-dialogs qml-module-qtquick-layouts qml-module-qtquick-window2
  qml-module-qt-labs-settings qml-module-qt-labs-folderlistmodel qml-module-qtgraphicaleffects
  qml-module-qtqml-models2 qml-module-qtquick-localstorage qml-module-qttest
  xvfb xauth xdotool x11-apps poppler-utils unzip fonts-noto-cjk
  fonts-liberation fonts-ipafont-gothic fonts-ipafont-mincho
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
