#!/bin/sh
# check-deb.sh CPACK CPACK-CONFIG VERSION
# Builds the .deb into a scratch folder and checks it without installing it:
# the files it holds, that its Depends come from the linked libraries, and that
# the terminal player runs from the unpacked tree.
set -eu
cpack=$1
config=$2
version=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "check-deb: $*" >&2
  exit 1
}

if ! "$cpack" -G DEB --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $scratch/out, found: $*"
deb=$1
echo "check-deb: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$scratch/files"
for f in \
  ./usr/bin/morvane \
  ./usr/bin/morvane-play \
  ./usr/lib/udev/rules.d/60-morvane.rules \
  ./usr/share/applications/morvane.desktop \
  ./usr/share/icons/hicolor/16x16/apps/morvane.png \
  ./usr/share/icons/hicolor/32x32/apps/morvane.png \
  ./usr/share/icons/hicolor/48x48/apps/morvane.png \
  ./usr/share/icons/hicolor/256x256/apps/morvane.png \
  ./usr/share/man/man1/morvane-play.1; do
  grep -qx "$f" "$scratch/files" || fail "$f is not in the package"
done
# Nothing of the tests or the benchmarks: the two programs only.
bins=$(grep '^\./usr/bin/.' "$scratch/files" | sort | tr '\n' ' ')
[ "$bins" = "./usr/bin/morvane ./usr/bin/morvane-play " ] || fail "programs in the package: $bins"

[ "$(dpkg-deb -f "$deb" Package)" = morvane ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libusb-1.0-0 libqt6widgets6; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$lib \?\((\|$\)" ||
    fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$scratch/root"
desktop=$scratch/root/usr/share/applications/morvane.desktop
grep -qx 'Exec=morvane %f' "$desktop" || fail "the desktop file's Exec line"
grep -qx 'MimeType=audio/x-wav;audio/wav;' "$desktop" || fail "the desktop file's MimeType line"
grep -qx 'Icon=morvane' "$desktop" || fail "the desktop file's Icon line"
cmp -s "$scratch/root/usr/lib/udev/rules.d/60-morvane.rules" \
  "$(dirname "$0")/../../device/udev/60-morvane.rules" || fail "the udev rule differs"

out=$("$scratch/root/usr/bin/morvane-play" --version) || fail "morvane-play --version failed"
[ "$out" = "morvane-play (Morvane) $version" ] || fail "morvane-play --version said: $out"
echo "check-deb: ok"
