#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks what it holds and what it depends on,
# unpacks it into a scratch root and runs the installed ares-capture-cli from there, validates
# the AppStream metainfo and has lintian check the package (errors fail, warnings are listed).
# Usage: debian_package_test.sh BUILD_DIR PACKAGE_FILE_NAME VERSION
set -euo pipefail
build=$1
file_name=$2
version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1); then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
fi
deb=$work/out/$file_name
[[ -f $deb ]] || fail "cpack made no $file_name: $(ls "$work/out")"

# What the package says about itself.
[[ $(dpkg-deb -f "$deb" Package) == ares-capture ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed from the binaries: the libraries they link, with versions.
for library in libc6 libstdc++6 libsqlite3-0 libpq5 libqt6widgets6 libqt6gui6 libqt6core6; do
    [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a versioned $library"
done
for runtime in fonts-dejavu-core fonts-liberation2 qt6-qpa-plugins; do
    [[ ", $depends," == *", $runtime,"* ]] || fail "Depends lacks $runtime"
done

# What it holds.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/ares-capture ./usr/bin/ares-capture-cli ./usr/bin/ares-capture-board \
    ./usr/share/applications/ares-capture.desktop \
    ./usr/share/icons/hicolor/32x32/apps/ares-capture.png \
    ./usr/share/icons/hicolor/256x256/apps/ares-capture.png \
    ./usr/share/metainfo/org.aresdatacapture.AresCapture.metainfo.xml \
    ./usr/share/man/man1/ares-capture.1.gz ./usr/share/man/man1/ares-capture-cli.1.gz \
    ./usr/share/man/man1/ares-capture-board.1.gz \
    ./usr/share/doc/ares-capture/copyright ./usr/share/doc/ares-capture/changelog.gz; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

# Installed into a scratch root, the programs find every library and the CLI works.
root=$work/root
dpkg -x "$deb" "$root"
for program in ares-capture ares-capture-cli ares-capture-board; do
    if ldd "$root/usr/bin/$program" | grep -q "not found"; then
        ldd "$root/usr/bin/$program" >&2
        fail "$program misses a library"
    fi
done
cli=$root/usr/bin/ares-capture-cli
export XDG_DATA_HOME=$work/data
"$cli" --help | grep -q "init-db" || fail "ares-capture-cli --help"
"$cli" init-db "$work/meet.db" || fail "init-db from the package"
[[ $("$cli" check-db "$work/meet.db") == "$work/meet.db: usable" ]] || fail "check-db from the package"
# The web board's process from the package: it listens, says so, and ends with its input.
"$root/usr/bin/ares-capture-board" --listen 127.0.0.1:0 </dev/null | grep -q '^serving http://127.0.0.1:' ||
    fail "ares-capture-board from the package does not serve"
if "$cli" check-db "$work/missing.db" 2>/dev/null; then fail "check-db passed a missing file"; fi
zcat "$root/usr/share/man/man1/ares-capture-cli.1.gz" | grep -q '^\.SS check-db' ||
    fail "the manual page of ares-capture-cli lacks its commands"

# The metainfo: valid without the network, and for this version.
metainfo=$root/usr/share/metainfo/org.aresdatacapture.AresCapture.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# lintian: no errors; warnings and the rest are shown.
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log" >&2
    fail "lintian reports errors"
}
echo "lintian:"
cat "$work/lintian.log"
echo "PASS: $file_name"
