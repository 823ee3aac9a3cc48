#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game and the tests need.
# Skips what is already installed; uses sudo only when not root. Prints one line naming what
# it installs, and apt's output only when apt fails.
set -euo pipefail
pkgs=(build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libbullet-dev libglm-dev nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev
  libstb-dev libpng-dev libcpp-httplib-dev libcli11-dev libspdlog-dev libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgles-dev libopengl-dev libgl1-mesa-dri
  xvfb xauth xdotool fonts-dejavu-core ca-certificates python3 clang-format
  openjdk-17-jdk-headless
  clang-14 libclang-rt-14-dev llvm-14  # the fuzzers: clang, libFuzzer, the sanitizers' symbolizer
  clickhouse-server)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing ${#missing[@]} packages: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  # apt's progress runs to a thousand lines on a fresh machine: keep it for when it fails.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! { $SUDO apt-get update -qq &&
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "deps.sh: apt-get failed (its output is above)" >&2
    exit 1
  fi
fi
