#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the desktop integration files with the
# desktop's own validators, and starts the installed program.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for f in bin/tessaria bin/tessaria-metafile bin/tessaria-cli share/man/man1/tessaria-cli.1.gz \
         share/tessaria/Templates/Decos/Album/0.ini share/tessaria/Samples share/tessaria/Help/index.html \
         share/applications/org.tessaria.Tessaria.desktop share/metainfo/org.tessaria.Tessaria.metainfo.xml \
         share/mime/packages/org.tessaria.Tessaria.xml share/icons/hicolor/scalable/apps/org.tessaria.Tessaria.svg \
         share/icons/hicolor/16x16/apps/org.tessaria.Tessaria.png share/icons/hicolor/256x256/apps/org.tessaria.Tessaria.png \
         share/man/man1/tessaria.1.gz share/doc/tessaria/copyright share/doc/tessaria/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done

desktop-file-validate "$prefix/share/applications/org.tessaria.Tessaria.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tessaria.Tessaria.metainfo.xml" > /dev/null
# The MIME package compiles, and names *.tsa as a Tessaria project.
update-mime-database "$prefix/share/mime" > /dev/null 2>&1 || fail "update-mime-database refused the MIME package"
grep -q "application/x-tessaria-project:\*\.tsa" "$prefix/share/mime/globs2" || fail "no *.tsa glob"
man -l "$prefix/share/man/man1/tessaria.1.gz" > /dev/null 2>&1 || fail "the manual page does not format"

export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$prefix/config" XDG_CACHE_HOME="$prefix/cache"
# The installed program finds its data pack in share/tessaria.
out="$("$prefix/bin/tessaria" --version)"
echo "$out" | grep -q "^Tessaria " || fail "--version printed: $out"
echo "$out" | grep -q "data: $(cd "$prefix/share/tessaria" && pwd -P)/" || fail "the data folder is not share/tessaria: $out"
# The command-line tool finds the same data pack.
"$prefix/bin/tessaria-cli" template --list --type collage | grep -q "^11: " || fail "tessaria-cli does not list the installed templates"
man -l "$prefix/share/man/man1/tessaria-cli.1.gz" > /dev/null 2>&1 || fail "the tool's manual page does not format"
# It starts and keeps running (the window is up) until stopped.
set +e
timeout 6 "$prefix/bin/tessaria" > "$prefix/out.txt" 2>&1
rc=$?
set -e
[ $rc -eq 124 ] || { cat "$prefix/out.txt" >&2; fail "the installed program ended by itself with $rc"; }
echo "install test: ok"
