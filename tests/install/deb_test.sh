#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root made with debootstrap (from the mirror
# this machine's apt uses), starts both programs there, and removes the package again. Where
# no root can be made (no debootstrap, no mirror), say so and use this machine itself.
# Usage: tests/install/deb_test.sh build/release/tessaria_<version>_<arch>.deb
set -euo pipefail
deb="$(realpath "$1")"
fail() { echo "deb test: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $1"
# The checking tools come with the test, not with making the package.
bash "$(dirname "$0")/../../scripts/install-deps" --deb-test
if command -v lintian > /dev/null; then
  lintian --fail-on error "$deb" || fail "lintian found errors in the package"
fi

mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)"
[ -n "$mirror" ] || mirror="$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)"
root=""
if command -v debootstrap > /dev/null && [ -n "$mirror" ] && [ "$(id -u)" = 0 ]; then
  root="$(mktemp -d /tmp/tessaria-root-XXXXXX)"
  trap 'umount "$root/proc" 2>/dev/null || true; rm -rf "$root"' EXIT
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.log" 2>&1; then
    echo "deb test: debootstrap failed (see $root.log); testing on this machine instead" >&2
    rm -rf "$root"; root=""
  fi
fi

if [ -n "$root" ]; then
  echo "deb test: a clean Debian 12 root made with debootstrap in $root"
  mount -t proc proc "$root/proc"
  cp "$deb" "$root/tmp/"
  in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }
  in_root apt-get update -qq
  in_root apt-get install -y -qq "/tmp/$(basename "$deb")" > /dev/null || fail "apt-get install failed"
else
  echo "deb test: on this machine"
  in_root() { env DEBIAN_FRONTEND=noninteractive "$@"; }
  in_root apt-get install -y -qq "$deb" > /dev/null || fail "apt-get install failed"
fi

version="$(in_root env QT_QPA_PLATFORM=offscreen tessaria --version)"
echo "$version" | grep -q "Tessaria" || fail "tessaria --version said: $version"
list="$(in_root tessaria-cli template --list)"
echo "$list" | grep -q "^0: " || fail "tessaria-cli template --list said: $list"
in_root test -f /usr/share/applications/org.tessaria.Tessaria.desktop || fail "no desktop entry"
# The face finder module is found where the package puts it.
in_root tessaria-cli auto /usr/share/tessaria/Samples -o /tmp/faces.png --canvas 900x600 --crop faces --seed 1 --quiet ||
  fail "tessaria-cli auto --crop faces failed"
# The libraries that open on first use are there: exports through each of them.
for ext in jpg tif gif webp pdf; do
  in_root tessaria-cli export /tmp/faces.png "/tmp/faces.$ext" --quiet || fail "tessaria-cli export to .$ext failed"
done
in_root apt-get remove -y -qq tessaria > /dev/null || fail "apt-get remove failed"
in_root sh -c '! command -v tessaria' || fail "tessaria is still there after the removal"
in_root test ! -e /usr/share/tessaria || fail "/usr/share/tessaria is still there after the removal"
echo "deb test: installed, ran ($version; $(echo "$list" | grep -c '^[0-9]') templates listed) and removed cleanly"
