#!/usr/bin/env bash
# The Debian package: built by cpack from this build, with its dependencies
# computed from the libraries the program links, unpacked into a scratch
# root, and both modes running from there.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/installed.sh"

scratch_keeping_manifest "$build"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
  fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/reelwright_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "expected one reelwright_*.deb, found: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = reelwright ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 0.1.0 ] || fail "package version"
depends="$(dpkg-deb -f "$deb" Depends)"
# Computed by dpkg-shlibdeps: the window's libraries come from the module, the
# C++ runtime from both; libcurl, opened at run time, from its shlibs entry.
names=" $(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}' | tr '\n' ' ') "
for lib in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4; do
  # A prefix: later releases name some of these with a suffix (t64).
  [[ "$names" == *" $lib"* ]] || fail "Depends lacks $lib: $depends"
done

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/reelwright usr/lib/reelwright/reelwright-window.so \
  usr/share/applications/com.reelwright.app.desktop usr/share/metainfo/com.reelwright.app.metainfo.xml \
  usr/share/icons/hicolor/48x48/apps/com.reelwright.app.png; do
  [ -f "$root/$f" ] || fail "not in the package: $f"
done
check_command_line "$root/usr/bin/reelwright"
if [ -z "${DISPLAY:-}" ]; then
  echo "no display: the window start was not checked"
  exit 77
fi
check_window_start "$root/usr/bin/reelwright" "$root/usr/lib/reelwright/reelwright-window.so"
echo "package: ok ($(basename "$deb"), Depends: $depends)"
