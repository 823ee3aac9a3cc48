#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs: scripts/deps.sh [play|package|bench|order|test]...
#   play     building the game and playing it (the default; every other task includes it)
#   package  also what CPack needs for the .deb's library dependencies
#   bench    also Google Benchmark and a virtual X server for the windowed runs
#   order    also Valgrind, for scripts/function_order
#   test     also the whole test toolchain (GoogleTest, the JDK of the Java bridge, clang 14 and
#            its sanitizer runtimes, ClickHouse, Xvfb, clang-format)
# Skips what is already installed; uses sudo only when not root. Prints one line naming what
# it installs, and apt's output only when apt fails.
set -euo pipefail
play=(build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev libbullet-dev libglm-dev nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev
  libstb-dev libpng-dev libimgui-dev libcli11-dev libspdlog-dev
  libegl-dev libgles-dev libopengl-dev libgl1-mesa-dri
  fonts-dejavu-core ca-certificates)
# dpkg-shlibdeps (dpkg-dev, with build-essential) reads the linked libraries through `file`.
package=(dpkg-dev file)
bench=(libbenchmark-dev xvfb xauth python3)
order=("${bench[@]}" valgrind)
test=("${package[@]}" "${bench[@]}"
  libgtest-dev libgmock-dev libcpp-httplib-dev clang-format xdotool imagemagick
  openjdk-17-jdk-headless
  clang-14 libclang-rt-14-dev llvm-14  # the clang build: sanitizers, libFuzzer, the symbolizer
  clickhouse-server)

pkgs=("${play[@]}")
for task in "$@"; do
  case $task in
    play) ;;
    package) pkgs+=("${package[@]}") ;;
    bench) pkgs+=("${bench[@]}") ;;
    order) pkgs+=("${order[@]}") ;;
    test) pkgs+=("${test[@]}") ;;
    *) echo "deps.sh: unknown task '$task' (play, package, bench, order, test)" >&2; exit 2 ;;
  esac
done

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
