#!/usr/bin/env bash
# Installs the Windows installer silently under Wine (WINEPREFIX: the test run's prefix) into
# a folder of its own, checks the programs and the Start menu entries are there (the desktop
# program with its icon), runs the installed ares-capture-cli's --help, init-db and check-db
# and the web board's program until it serves, then uninstalls it and checks that all of it
# is gone.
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
installed=(ares-capture.exe ares-capture-cli.exe ares-capture-board.exe LICENCE.txt README.txt
    Windows.txt uninstall.exe)
for file in "${installed[@]}"; do
    [[ -f $target/$file ]] || fail "$file was not installed"
done
# Explorer and the Start menu show the icon the .exe carries (resource type 14: a group icon).
[[ -n $(wrestool --list --type=14 "$target/ares-capture.exe") ]] ||
    fail "ares-capture.exe carries no icon"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ARES Data Capture"
entries=("ARES Data Capture.lnk" "ARES Data Capture (command line).lnk" "ARES Data Capture on Windows.lnk")
for entry in "${entries[@]}"; do
    [[ -f $menu/$entry ]] || fail "the Start menu has no \"$entry\""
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

# The web board's program, as the programs beside it start it: it says where it serves on
# its output, and ends when its input closes (here at once).
wine "$target/ares-capture-board.exe" --listen 127.0.0.1:0 </dev/null >"$work/board.txt" 2>&1 ||
    fail "ares-capture-board failed: $(cat "$work/board.txt")"
grep -q "^serving http://127.0.0.1:[1-9][0-9]*/" "$work/board.txt" ||
    fail "ares-capture-board did not serve: $(cat "$work/board.txt")"

# The uninstaller copies itself away and runs from there: wait until the folder is gone.
wine "$target/uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 || true
for _ in $(seq 1 100); do
    [[ -e $target ]] || break
    sleep 0.1
done
for file in "${installed[@]}"; do
    [[ ! -e $target/$file ]] || fail "the uninstaller left $file behind"
done
[[ ! -e $target ]] || fail "the uninstaller left the folder behind: $(ls -A "$target")"
[[ ! -e $menu ]] || fail "the uninstaller left the Start menu folder behind"
echo "installed the programs and their Start menu entries, ran --help, init-db, check-db and the web board's program, uninstalled"
