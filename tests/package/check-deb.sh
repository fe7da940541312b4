#!/bin/sh
# check-deb.sh CPACK CPACK-CONFIG VERSION DATE PACKAGE-FLAGS
# Builds the .deb into a scratch folder and checks it without installing it:
# the files it holds, that its Depends come from the linked libraries, that
# both programs tell their version from the unpacked tree, and that the
# version and DATE (YYYY-MM-DD, the date of the sources) are in the manual
# pages, the AppStream release and the changelog. Debian's own checkers judge
# the package, the desktop entry, the AppStream metadata and the manual pages,
# each where it is installed (scripts/setup installs them all). PACKAGE-FLAGS
# is ON when the build has dpkg-buildflags' flags (MORVANE_DPKG_BUILDFLAGS);
# without them, as in a sanitizer's build, lintian's hardening tags are not
# looked for.
set -eu
cpack=$1
config=$2
version=$3
date=$4
package_flags=$5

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
  ./usr/share/icons/hicolor/scalable/apps/morvane.svg \
  ./usr/share/metainfo/io.github.morvane.morvane.metainfo.xml \
  ./usr/share/doc/morvane/copyright \
  ./usr/share/doc/morvane/changelog.gz \
  ./usr/share/man/man1/morvane.1.gz \
  ./usr/share/man/man1/morvane-play.1.gz; do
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
grep -qx 'MimeType=audio/x-wav;audio/wav;audio/vnd.wave;audio/flac;' "$desktop" ||
  fail "the desktop file's MimeType line"
grep -qx 'Icon=morvane' "$desktop" || fail "the desktop file's Icon line"
grep -q '^Keywords=.' "$desktop" || fail "the desktop file has no Keywords"
cmp -s "$scratch/root/usr/lib/udev/rules.d/60-morvane.rules" \
  "$(dirname "$0")/../../device/udev/60-morvane.rules" || fail "the udev rule differs"

# Neither may need a display: the window program is given a Qt platform
# that does not exist, which would end it if it opened a window.
out=$("$scratch/root/usr/bin/morvane-play" --version) || fail "morvane-play --version failed"
[ "$out" = "morvane-play (Morvane) $version" ] || fail "morvane-play --version said: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform \
  "$scratch/root/usr/bin/morvane" --version 2>&1) || fail "morvane --version failed: $out"
[ "$out" = "morvane (Morvane) $version" ] || fail "morvane --version said: $out"

# The version and the date wherever they are written.
man=$scratch/root/usr/share/man/man1
for page in morvane morvane-play; do
  th=$(gzip -dc "$man/$page.1.gz" | head -n 1)
  title=$(echo "$page" | tr 'a-z' 'A-Z')
  [ "$th" = ".TH $title 1 \"$date\" \"Morvane $version\" \"User Commands\"" ] ||
    fail "$page.1 begins: $th"
done
metainfo=$scratch/root/usr/share/metainfo/io.github.morvane.morvane.metainfo.xml
grep -qF '<mediatype>audio/flac</mediatype>' "$metainfo" || fail "the AppStream file lacks audio/flac"
grep -qF "<release version=\"$version\" date=\"$date\"/>" "$metainfo" ||
  fail "the AppStream release is not $version of $date"
changelog=$(gzip -dc "$scratch/root/usr/share/doc/morvane/changelog.gz")
echo "$changelog" | head -n 1 | grep -qF "morvane ($version) " ||
  fail "the changelog begins: $(echo "$changelog" | head -n 1)"
[ "$(date -u -d "$(echo "$changelog" | sed -n 's/^ -- .*>  //p' | head -n 1)" +%F)" = "$date" ] ||
  fail "the changelog is not dated $date"

# The checkers. Each one's findings fail the test; a checker that is not
# installed is named and left out.
missing=""
checked() {
  if command -v "$1" >/dev/null 2>&1; then
    return 0
  fi
  missing="$missing $1"
  return 1
}
if checked lintian; then
  # Every tag down to the pedantic ones; a tag the package keeps on purpose
  # is in its lintian override, with the reason, and not shown.
  suppressed=""
  if [ "$package_flags" != ON ]; then
    suppressed=hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro
    echo "check-deb: built without dpkg-buildflags' flags; lintian leaves out $suppressed"
  fi
  if ! lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
    ${suppressed:+--suppress-tags "$suppressed"} "$deb" >"$scratch/lintian" 2>&1; then
    cat "$scratch/lintian" >&2
    fail "lintian found the above"
  fi
fi
if checked desktop-file-validate; then
  out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] ||
    fail "desktop-file-validate: $out"
fi
if checked appstreamcli; then
  out=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1) &&
    ! echo "$out" | grep -q '^[A-Z]: ' || fail "appstreamcli validate: $out"
fi
if checked mandoc; then
  for page in morvane morvane-play; do
    out=$(mandoc -Tlint "$man/$page.1.gz" 2>&1) && [ -z "$out" ] || fail "mandoc -Tlint: $out"
  done
fi
[ -z "$missing" ] || echo "check-deb: not installed, so not run:$missing (scripts/setup installs them)"
echo "check-deb: ok"
