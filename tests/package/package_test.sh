#!/usr/bin/env bash
# Checks of the Debian package, run by CTest. The step "build" makes the package once (a test
# fixture) and unpacks it; the other steps check that one package.
#
#   package_test.sh STEP BUILD_DIR VERSION CPACK
#   STEP: build | contents | lintian | hardening | metadata | programs
set -euo pipefail
step=$1 build=$2 version=$3 cpack=$4
dir=$build/package
deb=$dir/vexodde_${version}_$(dpkg --print-architecture).deb
root=$dir/root
id=org.vexodde.vexodde
programs=(vexodde vexodde-sim vexodde-dde)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null || fail "$1 is missing (scripts/setup.sh installs it)"
}

case $step in
build)
  need dpkg-shlibdeps
  rm -rf "$dir"
  "$cpack" --config "$build/CPackConfig.cmake" >"$build/package.log" 2>&1 ||
    { cat "$build/package.log"; fail "cpack failed"; }
  [ -f "$deb" ] || { ls -l "$dir"; fail "no $deb"; }
  dpkg-deb -x "$deb" "$root"
  echo "built $deb"
  ;;

contents)
  listing=$(dpkg-deb -c "$deb")
  expected=(
    ./usr/bin/vexodde ./usr/bin/vexodde-sim ./usr/bin/vexodde-dde
    ./usr/share/vexodde/readme.txt ./usr/share/vexodde/leeme.txt
    ./usr/share/doc/vexodde/link-protocol.md ./usr/share/doc/vexodde/README.Debian
    ./usr/share/doc/vexodde/copyright ./usr/share/doc/vexodde/changelog.gz
    ./usr/share/man/man1/vexodde.1.gz ./usr/share/man/man1/vexodde-sim.1.gz
    ./usr/share/man/man1/vexodde-dde.1.gz
    ./usr/share/applications/$id.desktop
    ./usr/share/icons/hicolor/scalable/apps/$id.svg
    ./usr/share/metainfo/$id.metainfo.xml
  )
  # The Wine bridge, where the cross compiler built it (and vexodde-bridge-32.exe where the
  # 32-bit one is installed too: not checked, a build folder may keep an older one).
  [ -f "$build/win/vexodde-bridge.exe" ] && expected+=(./usr/lib/vexodde/vexodde-bridge.exe)
  paths=$(awk '{print $NF}' <<<"$listing")
  missing=0
  for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$paths" || { echo "missing: $path" >&2; missing=1; }
  done
  for p in "${programs[@]}"; do
    grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$p\$" <<<"$listing" ||
      { echo "not an executable of root: /usr/bin/$p" >&2; missing=1; }
  done
  [ "$missing" = 0 ] || { echo "$listing"; fail "package contents"; }
  # Every entry belongs to root; nothing lands outside /usr.
  if grep -vE '^[-dl][rwx-]{9} root/root ' <<<"$listing"; then fail "files not owned by root"; fi
  if grep -vE ' \./(usr/.*)?$' <<<"$listing"; then fail "files outside /usr"; fi
  # The fields, and dependencies that dpkg-shlibdeps found in the programs.
  [ "$(dpkg-deb -f "$deb" Package)" = vexodde ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
  for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
  done
  dpkg-deb -f "$deb" Description | grep -q dialout || fail "the description has no dialout note"
  echo "contents and fields complete"
  ;;

lintian)
  need lintian
  out=$(lintian --fail-on error --display-info "$deb" 2>&1) || { echo "$out"; fail "lintian errors"; }
  echo "${out:-lintian: no tags}"
  ;;

hardening)
  # Debian's hardening flags reached every program: lintian names none of its hardening
  # tags, hardening-check passes each program, and no compiler notes (.comment) are left.
  need lintian
  need hardening-check
  need readelf
  tags=$(lintian --display-info --display-experimental "$deb" 2>&1 | grep -E ' hardening-' || true)
  [ -z "$tags" ] || fail "lintian hardening tags: $tags"
  # Control-flow protection (the IBT and SHSTK marks) is left out of the check for as long as
  # the C library's start files lack it: the linker marks a program only when every object in
  # it is marked, and Debian 12's Scrt1.o, crti.o and crtn.o (libc6-dev 2.36) are not, while
  # ours are (-fcf-protection). Forcing the mark (-z ibt -z shstk) would claim it for code
  # that lacks it. Where the start files carry the mark, the full check runs.
  need "${CXX:-c++}"
  cf=(--nocfprotection)
  crt=$("${CXX:-c++}" -print-file-name=Scrt1.o)
  if readelf -n "$crt" 2>/dev/null | grep -q 'x86 feature:.*IBT'; then cf=(); fi
  for p in "${programs[@]}"; do
    out=$(hardening-check "${cf[@]}" "$root/usr/bin/$p") || fail "hardening-check $p: $out"
    if readelf -S "$root/usr/bin/$p" | grep -q '\.comment'; then fail "$p keeps .comment"; fi
  done
  grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo project_license"
  grep -q '^License: GPL-3.0+' "$root/usr/share/doc/vexodde/copyright" || fail "copyright licence"
  echo "hardened: ${programs[*]}${cf[*]:+ (without control-flow marks: the C start files have none)}"
  ;;

metadata)
  need desktop-file-validate
  need appstreamcli
  desktop=$root/usr/share/applications/$id.desktop
  metainfo=$root/usr/share/metainfo/$id.metainfo.xml
  desktop-file-validate "$desktop"
  appstreamcli validate --no-net "$metainfo"
  # The entry starts an installed program and shows an installed icon; the metainfo
  # launches that entry and carries this version.
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not a packaged program"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo release is not $version"
  zcat "$root/usr/share/man/man1/vexodde.1.gz" | head -n 1 | grep -q "vexodde $version" ||
    fail "manual page version"
  zcat "$root/usr/share/doc/vexodde/changelog.gz" | head -n 1 | grep -q "^vexodde ($version)" ||
    fail "changelog version"
  echo "desktop entry, metainfo, manual page and changelog agree"
  ;;

programs)
  bin=$root/usr/bin
  for p in "${programs[@]}"; do
    out=$("$bin/$p" --version) || fail "$p --version exit status $?"
    [ "$out" = "$p $version" ] || fail "$p --version said: $out"
    out=$("$bin/$p" --help) || fail "$p --help exit status $?"
    grep -qi "^usage: $p" <<<"$out" || fail "$p --help said: $out"
  done
  # The unpacked program finds the help files unpacked beside it, wherever that is.
  help=$(cd / && "$bin/vexodde" --help)
  grep -qF "$root/usr/share/vexodde/readme.txt" <<<"$help" ||
    fail "vexodde --help does not name the unpacked help file: $help"

  # The demo station runs off-screen from the unpacked copy and answers on its link.
  work=$(mktemp -d /tmp/vexodde-package-XXXXXX)
  pid=
  cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
  }
  trap cleanup EXIT
  mkdir -m 700 "$work/run"
  export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
  (cd "$work" && QT_QPA_PLATFORM=offscreen VEXODDE_REPORT_READY=1 exec "$bin/vexodde" --demo \
    2>"$work/stderr") &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q '^ready$' "$work/stderr" && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/stderr"; fail "vexodde --demo ended early"; }
    sleep 0.1
  done
  grep -q '^ready$' "$work/stderr" || { cat "$work/stderr"; fail "vexodde --demo not ready"; }
  sleep 3
  kill -0 "$pid" 2>/dev/null || { cat "$work/stderr"; fail "vexodde --demo ended while running"; }
  "$bin/vexodde-dde" request vexodde VexoDDE Satellite >/dev/null ||
    fail "the demo station does not answer on its link"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || { cat "$work/stderr"; fail "vexodde --demo exit status $status"; }
  echo "programs run from the unpacked package"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
