#!/usr/bin/env bash
# Installs the Windows installer silently under Wine (WINEPREFIX: the test run's prefix) into
# a folder of its own, runs the installed ares-capture-cli's --help, init-db and check-db,
# then uninstalls it.
set -euo pipefail
installer=${1:?usage: test-installer.sh INSTALLER.exe}
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix of the test run}"
export WINEDEBUG=-all

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
target="$work/installed"
# A host path as a Windows program under Wine names it: drive Z: is the host's root.
wine_path() {
    printf 'Z:%s' "$1" | tr / '\\'
}
windows_target=$(wine_path "$target")

fail() {
    echo "test-installer: $*" >&2
    exit 1
}

wine "$installer" /S "/D=$windows_target" </dev/null >"$work/install.log" 2>&1 ||
    fail "the installer failed: $(cat "$work/install.log")"
for file in ares-capture-cli.exe LICENCE.txt README.txt uninstall.exe; do
    [[ -f $target/$file ]] || fail "$file was not installed"
done
program="$target/ares-capture-cli.exe"

wine "$program" --help </dev/null >"$work/help.txt" 2>&1 || fail "--help failed"
grep -q "init-db" "$work/help.txt" || fail "--help says nothing of init-db: $(cat "$work/help.txt")"

database=$(wine_path "$work/meet.db")
wine "$program" init-db "$database" </dev/null >"$work/init.txt" 2>&1 ||
    fail "init-db failed: $(cat "$work/init.txt")"
wine "$program" check-db "$database" </dev/null >"$work/check.txt" 2>&1 ||
    fail "check-db failed: $(cat "$work/check.txt")"
grep -q "usable" "$work/check.txt" || fail "check-db said: $(cat "$work/check.txt")"
[[ -f $work/meet.db ]] || fail "init-db made no database file"

# The uninstaller copies itself away and runs from there: wait until the folder is gone.
wine "$target/uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 || true
for _ in $(seq 1 100); do
    [[ -e $target/ares-capture-cli.exe ]] || break
    sleep 0.1
done
[[ ! -e $target/ares-capture-cli.exe ]] || fail "the uninstaller left the program behind"
echo "installed, ran --help, init-db and check-db, uninstalled"
