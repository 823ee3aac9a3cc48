#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game and the tests need.
# Skips what is already installed; uses sudo only when not root.
set -euo pipefail
pkgs=(build-essential cmake pkg-config
  libsdl2-dev libbullet-dev libglm-dev nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev
  libstb-dev libcpp-httplib-dev libcli11-dev libspdlog-dev libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgles-dev libopengl-dev libgl1-mesa-dri
  xvfb xauth fonts-dejavu-core ca-certificates python3 clang-format
  clickhouse-server)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
