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

# 32-bit Windows tracking programs need Wine's 32-bit half (wine32, of the i386 architecture),
# and the 32-bit test tracker g++-mingw-w64-i686. Only on request (scripts/setup.sh --wine32):
# on a machine whose kernel runs no i386 programs, wine32 stops 64-bit Wine too (/usr/bin/wine
# then starts the 32-bit loader), and a machine that runs a tiny i386 program may still not run
# Wine's. So: first a static i386 program (exit status 7) must run, and after the install
# `wine --version` must still work, else wine32 is removed again.
i386_runs() {
  local probe
  probe=$(mktemp)
  # ELF header, one loadable segment, and: mov eax,1 (exit); mov ebx,7; int 0x80.
  local elf='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  elf+='\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'
  elf+='\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00'
  elf+='\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00'
  elf+='\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x07\x00\x00\x00\xcd\x80'
  printf '%b' "$elf" >"$probe"
  chmod +x "$probe"
  local rc=0
  "$probe" 2>/dev/null || rc=$?
  rm -f "$probe"
  [ "$rc" = 7 ]
}
if [ "${1:-}" = "--wine32" ] && [ "$(dpkg --print-architecture)" = amd64 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if ! i386_runs; then
    echo "setup: this kernel runs no i386 programs: no wine32 (32-bit tracking programs cannot run here)"
  elif ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    echo "setup: installing wine32:i386 and g++-mingw-w64-i686 (32-bit tracking programs)"
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
      --no-install-recommends wine32:i386 g++-mingw-w64-i686 >/dev/null
    if ! wine --version >/dev/null 2>&1; then
      echo "setup: Wine fails with wine32 installed: removing wine32 again" >&2
      DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 remove -y -qq \
        wine32:i386 >/dev/null
      wine --version >/dev/null
    fi
  fi
elif [ "${1:-}" = "--wine32" ]; then
  echo "setup: --wine32 is for amd64 machines"
fi
