#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the tree a desktop expects,
# accepted by Debian's validators, listed whole in the install manifest, and
# both modes running from it after the prefix has been moved.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
. "$source/tests/install/installed.sh"

scratch_keeping_manifest "$build"

stage="$work/stage"
# A file of another program where the install puts its own: uninstalling
# leaves it and its folders.
other="$stage/share/applications/other.desktop"
mkdir -p "$(dirname "$other")"
echo other >"$other"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
id=com.reelwright.app

expected=(bin/reelwright lib/reelwright/reelwright-window.so
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
  share/man/man1/reelwright.1.gz share/doc/reelwright/copyright share/doc/reelwright/changelog.gz)
for icon in "$source"/application/icons/icon-*.png; do
  size="${icon##*/icon-}"; size="${size%.png}"
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
  cmp -s "$icon" "$stage/share/icons/hicolor/${size}x${size}/apps/$id.png" || fail "icon $size differs"
done
for f in "${expected[@]}"; do [ -f "$stage/$f" ] || fail "not installed: $f"; done
[ -x "$stage/bin/reelwright" ] || fail "bin/reelwright is not executable"

# The manifest lists every installed file and nothing else, so removing what
# it lists uninstalls.
diff <(sort "$manifest") <(find "$stage" \( -type f -o -type l \) ! -path "$other" | sort) ||
  fail "the manifest differs from the tree"
diff <(printf "$stage/%s\n" "${expected[@]}" | sort) <(sort "$manifest") || fail "unexpected installed files"

desktop="$stage/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
appstreamcli validate --no-net --pedantic "$stage/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli refused the metainfo: $(appstreamcli validate --no-net --pedantic "$stage/share/metainfo/$id.metainfo.xml")"
# The menu starts plain `reelwright`: window mode takes no files.
grep -qx 'Exec=reelwright' "$desktop" || fail "the entry does not start plain reelwright"
! grep -q '^MimeType=' "$desktop" || fail "the entry declares MIME types"
grep -qx "Icon=$id" "$desktop" || fail "the entry names another icon"
check_manual_page "$stage/share/man/man1/reelwright.1.gz" "$stage/bin/reelwright"
check_copyright "$stage/share/doc/reelwright/copyright" "$build"

# A moved prefix, and the executable started through a link from elsewhere:
# the module is found from the executable's real folder.
moved="$work/moved"
mv "$stage" "$moved"
check_command_line "$moved/bin/reelwright"
if [ -n "${DISPLAY:-}" ]; then
  mkdir "$work/elsewhere"
  ln -s "$moved/bin/reelwright" "$work/elsewhere/reelwright"
  check_window_start "$work/elsewhere/reelwright" "$moved/lib/reelwright/reelwright-window.so"
fi

# The README's uninstall command, on the prefix the install wrote.
mv "$moved" "$stage"
cmake --build "$build" --target uninstall >/dev/null || fail "the uninstall target failed"
[ -f "$other" ] || fail "uninstalling removed another program's file"
left="$(cd "$stage" && find . -mindepth 1 ! -path ./share ! -path ./share/applications ! -path ./share/applications/other.desktop)"
[ -z "$left" ] || fail "left after uninstalling: $left"

if [ -z "${DISPLAY:-}" ]; then
  echo "no display: the window start was not checked"
  exit 77
fi
echo "installed tree: ok"
