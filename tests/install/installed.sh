# Checks shared by the install and package tests; sourced, not run.
# Each check prints what went wrong and returns non-zero.

fail() {
  echo "FAIL: $*" >&2
  return 1
}

# A scratch folder in $work, removed at exit. Installing (cmake --install, or
# cpack through the same script) rewrites the build's install manifest, so
# the list of a user's own install is put back at exit too.
scratch_keeping_manifest() {
  local build=$1
  work="$(mktemp -d)"
  manifest="$build/install_manifest.txt"
  if [ -f "$manifest" ]; then cp "$manifest" "$work/manifest.saved"; fi
  trap restore_manifest EXIT
}

restore_manifest() {
  if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}

# The command line of an installed executable: its usage text, exit code 0.
check_command_line() {
  local exe=$1 out
  out="$("$exe" -rename --help)" || fail "$exe -rename --help exited with $?" || return 1
  [[ "$out" == "Reelwright - command-line rename mode"* ]] || fail "unexpected usage text from $exe: $out" || return 1
}

# Window mode of an installed executable: started with no argument, as the
# desktop entry starts it, it shows its window titled Reelwright with the
# window module of `module` loaded. Needs DISPLAY.
check_window_start() {
  local exe=$1 module=$2 home pid window="" err
  home="$(mktemp -d)"
  err="$home/stderr"
  # Its own configuration and WebKit's caches in a temporary home.
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" "$exe" >"$home/stdout" 2>"$err" &
  pid=$!
  for _ in $(seq 1 180); do
    kill -0 "$pid" 2>/dev/null || break
    # Windows appear and go while GTK starts: errors about them are noise.
    window="$(xdotool search --all --onlyvisible --pid "$pid" --name '^Reelwright$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.5
  done
  local loaded=""
  grep -qF " $(realpath "$module")" "/proc/$pid/maps" 2>/dev/null && loaded=yes
  local alive=""
  kill -0 "$pid" 2>/dev/null && alive=yes
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local output
  output="$(cat "$home/stdout" "$err")"
  rm -rf "$home"
  [ -n "$alive" ] || fail "$exe ended before its window showed: $output" || return 1
  [ -n "$window" ] || fail "no window titled Reelwright from $exe within 90 s" || return 1
  [ -n "$loaded" ] || fail "$exe did not load its window module from $module" || return 1
}

# The manual page: groff renders it without a warning, and it names every
# option of the program's own usage text.
check_manual_page() {
  local page=$1 exe=$2 warnings text opt
  warnings="$(zcat "$page" | groff -ww -mandoc -z -Tutf8 2>&1)" || fail "groff failed on $page" || return 1
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings" || return 1
  text="$(zcat "$page" | groff -mandoc -Tascii -P -cbou 2>/dev/null)"
  for opt in $("$exe" -rename --help | grep -oE '(^|[[:space:],])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    grep -qE -- "(^|[^a-z-])$opt([^a-z-]|\$)" <<<"$text" || fail "the manual page lacks $opt" || return 1
  done
}

# The copyright file: machine-readable, saying the project's own files carry
# no licence, and listing each npm package the page build took in (with the
# typeface's licence) and the header-only JSON library compiled in.
check_copyright() {
  local file=$1 build=$2 name
  [ "$(head -n 1 "$file")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "$file is not machine-readable" || return 1
  grep -qx 'License: none' "$file" || fail "$file gives the project's own files a licence" || return 1
  if [ -f "$build/page/packages.json" ]; then
    for name in $(grep -oE '"name": "[^"]+"' "$build/page/packages.json" | cut -d'"' -f4); do
      grep -qF "frontend/node_modules/$name/*" "$file" || fail "$file lacks the npm package $name" || return 1
    done
    grep -q '^License: OFL-1.1$' "$file" && grep -q 'SIL OPEN FONT LICENSE' "$file" ||
      fail "$file lacks the typeface's licence" || return 1
  fi
  grep -q '^Comment: Debian package nlohmann-json3-dev ' "$file" || fail "$file lacks the JSON headers compiled in" || return 1
}
