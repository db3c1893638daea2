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
for lib in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 ca-certificates; do
  # A prefix: later releases name some of these with a suffix (t64).
  [[ "$names" == *" $lib"* ]] || fail "Depends lacks $lib: $depends"
done

# Nothing runs when the package is installed or removed.
members="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||')"
for script in preinst postinst prerm postrm triggers; do
  ! grep -qx "$script" <<<"$members" || fail "the package has a $script"
done

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/reelwright usr/lib/reelwright/reelwright-window.so \
  usr/share/applications/com.reelwright.app.desktop usr/share/metainfo/com.reelwright.app.metainfo.xml \
  usr/share/icons/hicolor/48x48/apps/com.reelwright.app.png usr/share/man/man1/reelwright.1.gz \
  usr/share/doc/reelwright/copyright usr/share/doc/reelwright/changelog.gz; do
  [ -f "$root/$f" ] || fail "not in the package: $f"
done
check_manual_page "$root/usr/share/man/man1/reelwright.1.gz" "$root/usr/bin/reelwright"
check_copyright "$root/usr/share/doc/reelwright/copyright" "$build"
[[ "$(zcat "$root/usr/share/doc/reelwright/changelog.gz" | head -n 1)" == "reelwright (0.1.0) "* ]] ||
  fail "the changelog's last entry is not this version"

# Debian's own checks: no error and no warning (information tags may remain).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian: $(grep -E '^[EW]: ' "$work/lintian.log")"
check_command_line "$root/usr/bin/reelwright"
if [ -z "${DISPLAY:-}" ]; then
  echo "no display: the window start was not checked"
  exit 77
fi
check_window_start "$root/usr/bin/reelwright" "$root/usr/lib/reelwright/reelwright-window.so"
echo "package: ok ($(basename "$deb"), Depends: $depends)"
