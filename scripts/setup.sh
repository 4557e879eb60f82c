#!/usr/bin/env bash
# Installs what building and testing vexodde needs, from Debian packages only.
# Idempotent: when everything is present it returns at once without touching apt.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth clang-format
      libhamlib-dev libhamlib-utils                   # Hamlib radios, and real clients in tests
      clang libclang-rt-14-dev                        # the fuzz harnesses (libFuzzer, sanitizers)
      dpkg-dev lintian desktop-file-utils appstream   # the Debian package and its checks
      devscripts                                      # hardening-check of the packaged programs
      wine wine64 g++-mingw-w64-x86-64)               # the Wine bridge and its tests
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
