#!/usr/bin/env bash
# The Windows desktop program under Wine beside the Linux one, on one virtual X display, each
# driven with the keyboard as an operator would: the settings file on drive C: names the
# database and the meet, "Enter", the capture window on COM1, "Go Online" with both questions
# answered Yes, a simulated meet with line noise and a heat swum again, "End". COM1 is a
# pseudo-terminal that sends the same bytes to both. The Windows program must store exactly
# the rows the Linux program stores, those the meet keeps, and each log must hold exactly the
# bytes sent. The Windows program also serves the web board, as its settings file's fourth line
# says: its own process answers this machine's requests with the meet's times, and ends with
# the program. Each program's screen is kept in SCREENSHOT_DIR.
# Usage: windows_desktop_end_to_end.sh ARES_CAPTURE ARES_CAPTURE_CLI ARES_CAPTURE_EXE SCREENSHOT_DIR
# WINEPREFIX names the Wine prefix of the test run; its drive C: and COM1 are used.
set -euo pipefail
gui=$1
cli=$2
exe=$3
screenshots=$4
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix of the test run}"
export WINEDEBUG=-all
source "$(dirname "$0")/desktop_session.sh"

work=$(mktemp -d)
# Wine gives COM1 to the host's first serial port unless its Ports key names another device:
# the key names this link, which leads to the simulator's pseudo-terminal.
wine_com1=$WINEPREFIX/console-com1
pids=()
finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -f "$wine_com1"
    rm -rf "$work"
}
trap finish EXIT
mkdir -p "$screenshots"
failure_screenshot=$screenshots/failure.xwd
rm -f "$failure_screenshot"

# Two events with line noise, one heat of them stopped and swum again.
record_meet "$work/meet.bytes" "$work/expected.csv" --events 2 --seed 1 --noise
[[ $(cat "$work/meet.summary") =~ \ ([1-9][0-9]*)\ swum\ again ]] ||
    fail "the meet has no heat swum again: $(cat "$work/meet.summary")"
expected_rows=$(expected_row_count "$work/expected.csv")
[[ $expected_rows -gt 0 ]] || fail "the simulator wrote no expected rows"
tail -n +2 "$work/expected.csv" | awk -F'","' '$10 == "1\"" { print $9 }' >"$work/expected.times"

start_display

# The settings file at the root of drive C: names the database there and the meet; the
# database is made empty, the log of an earlier run removed.
lay_out_drive_c() {
    local drive_c=$1
    mkdir -p "$drive_c"
    rm -f "$drive_c"/results.db* "$drive_c/tmp/ares.log"
    "$cli" init-db "$drive_c/results.db" >/dev/null
    printf '"E2E"\r\n"c:\\results.db"\r\n' >"$drive_c/aresmeetcode.ini"
}

stored_rows() {
    sqlite3 "$1" "SELECT count(*) FROM Time_Record WHERE Meet_code = 'E2E'"
}
all_rows_stored() { [[ $(stored_rows "$1") -ge $expected_rows ]]; }

capture_window_shown() { shown_window "Dodu Zezu Rizodev Erorud - COM1" >/dev/null; }
message_box_shown() { shown_window "ARES Data Capture" >/dev/null; }
message_box_gone() { ! is_shown "$box"; }
log_made() { [[ -e $log ]]; }

# operate NAME DRIVE_C PID QUESTION_TITLE: the operator's path through the program started as
# PID, whose windows window_class names; the question window's title is what the window
# system shows for a window without one. Leaves NAME.rows, NAME.log and NAME.xwd in $work.
operate() {
    local name=$1 drive_c=$2 pid=$3 question_title=$4
    # Each window takes the focus from the operator's click. The settings file filled both
    # boxes of the set-up window; "Enter" is four Tabs on.
    local setup box capture question
    setup=$(wait_window "Data Capture Module" 60)
    click_focus "$setup"
    keys Tab Tab Tab Tab space

    # The capture window's load shows the database path in a message box, and where the web
    # board is served when it is.
    local boxes=0
    until capture_window_shown; do
        [[ $boxes -lt 3 ]] || fail "$name: more message boxes than the load shows"
        box=$(wait_window "ARES Data Capture")
        press_until message_box_gone "$box" keys Return
        boxes=$((boxes + 1))
        wait_until 5 capture_window_shown || true
    done
    capture=$(wait_window "Dodu Zezu Rizodev Erorud - COM1")
    click_focus "$capture"
    # Focus is on "Clear Database"; the next in the tab order is "Go Online".
    keys Tab space
    # One window asks both questions; "Yes" to the first makes the log before the second. The
    # operator clicks "Yes" (at 360, 1200 twips, 1455 by 495): Wine's window, shown again for
    # the second question, takes no keys until it is clicked.
    question=$(wait_window "$question_title")
    log=$drive_c/tmp/ares.log
    press_until log_made "$question" click_twips "$question" 1087 1447 # "Create communications log file?"
    question=$(wait_window "$question_title")
    press_until message_box_shown "$question" click_twips "$question" 1087 1447 # "Create results database?"
    box=$(wait_window "ARES Data Capture")
    press_until message_box_gone "$box" keys Return # "Opening COM1 Settings 9600 N 8 1"

    wait_until 60 all_rows_stored "$drive_c/results.db" || true
    if [[ -n ${board_port:-} ]]; then
        wait_until 10 board_shows_last_time || fail "$name: the web board does not show the meet's last time: $(cat "$work/board.json")"
    fi
    screenshot "$work/$name"
    cp "$work/$name.xwd" "$screenshots/$name-desktop.xwd"

    # Focus goes back to "Go Online"; two Tabs on is "End", which reads what waits in the
    # port, closes the database and the log, and ends.
    click_focus "$capture"
    keys Tab Tab space
    wait_until 30 has_ended "$pid" || fail "$name: the program did not end after End"
    local status=0
    wait "$pid" || status=$?
    [[ $status -eq 0 ]] || fail "$name: the program ended with status $status"

    sqlite3 "$drive_c/results.db" "SELECT * FROM Time_Record ORDER BY ID" >"$work/$name.rows"
    cp "$drive_c/tmp/ares.log" "$work/$name.log"
}

# The Linux program: its drive map under its data home, COM1 linked there by the simulator,
# which sends the meet once the program opens the port, then a keep-alive every second.
export XDG_DATA_HOME=$work/linux
linux_c=$XDG_DATA_HOME/ares-capture/drive_c
lay_out_drive_c "$linux_c"
"$cli" simulate --pty --link 1 --log "$work/meet.bytes" --speed 0 --keep-open \
    >/dev/null 2>"$work/linux-simulator.err" &
linux_simulator=$!
pids+=($linux_simulator)
wait_until 5 test -e "$XDG_DATA_HOME/ares-capture/dosdevices/com1" || fail "the simulator made no COM1"
"$gui" >"$work/linux-gui.out" 2>&1 &
pids+=($!)
window_class='^ares-capture$'
operate linux "$linux_c" $! "ares-capture"
kill "$linux_simulator"

# The web board's process of the Windows program in this prefix: its Linux process ids.
board_processes() {
    local process
    for process in /proc/[0-9]*; do
        grep -qa "ares-capture-board.exe" "$process/cmdline" 2>/dev/null &&
            tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            echo "${process#/proc/}"
    done
    return 0
}
no_board_process() { [[ -z $(board_processes) ]]; }
# /board.json holds the meet's last time (the board shows the time as the console sends it,
# with its blanks).
board_shows_last_time() {
    curl -s -m 2 "http://127.0.0.1:$board_port/board.json" >"$work/board.json" 2>/dev/null &&
        grep -qF "$(tail -n 1 "$work/expected.times" | tr -d ' ')" "$work/board.json"
}

# The Windows program: the prefix's drive C:, and its COM1 the simulator's pseudo-terminal.
# Wine reads its Ports key as it starts: the prefix's programs are ended first (the tests
# that use the prefix run one at a time).
wine_c=$WINEPREFIX/drive_c
lay_out_drive_c "$wine_c"
# The web board on a free port of this machine's loopback, as the operator chose it before.
board_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '"9600,N,8,1"\r\n"127.0.0.1:%s"\r\n' "$board_port" >>"$wine_c/aresmeetcode.ini"
"$cli" simulate --pty --log "$work/meet.bytes" --speed 0 --keep-open \
    >"$work/wine-simulator.out" 2>"$work/wine-simulator.err" &
pids+=($!)
wait_until 5 has_line "$work/wine-simulator.out" || fail "the simulator named no pseudo-terminal"
ln -sfn "$(head -n 1 "$work/wine-simulator.out")" "$wine_com1"
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$wine_com1" /f >"$work/reg.out" 2>&1 ||
    fail "COM1 could not be set in Wine's Ports key: $(cat "$work/reg.out")"
wineserver -k 2>/dev/null || true
wine "$exe" >"$work/wine-gui.out" 2>&1 &
pids+=($!)
window_class='^ares-capture\.exe$'
operate windows "$wine_c" $! "ares-capture"
wait_until 10 no_board_process || fail "the web board's process outlived the Windows program"

# Both stored the rows the meet keeps, the same rows; each log holds the bytes sent.
for name in linux windows; do
    cut -d'|' -f10 "$work/$name.rows" >"$work/$name.times"
    diff -q "$work/expected.times" "$work/$name.times" >/dev/null ||
        fail "$name: stored times differ from the meet's ($(wc -l <"$work/$name.times") rows, $expected_rows expected)"
    check_log "$work/$name.log" "$work/meet.bytes"
done
diff "$work/linux.rows" "$work/windows.rows" >"$work/rows.diff" ||
    fail "the Windows program stored other rows than the Linux one: $(head -n 20 "$work/rows.diff")"
echo "$expected_rows rows, the same from both programs; both logs hold the bytes sent; the Windows program's web board showed the last time"
