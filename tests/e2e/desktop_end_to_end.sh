#!/usr/bin/env bash
# The desktop program on a virtual X display, driven with the keyboard as an operator would:
# set-up, "Go Online" with both questions answered Yes, a simulated event on COM1, "End". The
# rows the meet keeps must arrive in the results database, and the communications log must
# hold exactly the bytes the console sent.
# Usage: desktop_end_to_end.sh ARES_CAPTURE ARES_CAPTURE_CLI
set -euo pipefail
gui=$1
cli=$2
source "$(dirname "$0")/desktop_session.sh"

work=$(mktemp -d)
export XDG_DATA_HOME=$work/data
pids=()
finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

drive_c=$XDG_DATA_HOME/ares-capture/drive_c
mkdir -p "$drive_c"
"$cli" init-db "$drive_c/results.db" >/dev/null

# One event of a meet, and the exact bytes the console sends for it.
record_meet "$work/meet.bytes" "$work/expected.csv" --events 1 --seed 11
expected_rows=$(expected_row_count "$work/expected.csv")
[[ $expected_rows -gt 0 ]] || fail "the simulator wrote no expected rows"

start_display

# The console on COM1 sends those bytes, the same as a communications log holding them on
# one line, then a keep-alive every second; the line holds the bytes until the program
# opens the port.
"$cli" simulate --pty --link 1 --log "$work/meet.bytes" --speed 0 --keep-open \
    >/dev/null 2>"$work/simulator.err" &
pids+=($!)
com1=$XDG_DATA_HOME/ares-capture/dosdevices/com1
wait_until 5 test -e "$com1" || fail "the simulator made no COM1"

"$gui" >"$work/gui.out" 2>&1 &
gui_pid=$!
pids+=($gui_pid)
window_class='^ares-capture$'

# Nothing gives the first window the focus on a display without a window manager: the
# operator's click does.
setup=$(wait_window "Data Capture Module")
xdotool windowfocus --sync "$setup" || fail "the set-up window cannot take the focus"
wait_focus "$setup"
# Focus starts in the database box: replace it, then Tab to the meet code, then to "Enter".
keys ctrl+a
xdotool type --delay 20 'c:\results.db'
keys Tab Tab
xdotool type --delay 20 'E2E'
keys Tab Tab space

# The capture window's load shows the database path in a message box.
box=$(wait_window "ARES Data Capture")
wait_focus "$box"
keys Return
capture=$(wait_window "Dodu Zezu Rizodev Erorud - COM1")
wait_focus "$capture"
# Focus is on "Clear Database"; the next in the tab order is "Go Online".
keys Tab space

# The question has no title: the window system shows the program's name. The same window
# asks both questions; "Yes" to the first makes the log before the second is asked, so the
# window shown with the focus after that is the second question.
question=$(wait_window "ares-capture")
wait_focus "$question"
keys space # "Create communications log file?" Yes (the focus is on Yes)
wait_until 20 test -e "$drive_c/tmp/ares.log" || fail "\"Yes\" to the log made no log"
question=$(wait_window "ares-capture")
wait_focus "$question"
keys space # "Create results database?" Yes
box=$(wait_window "ARES Data Capture")
wait_focus "$box"
keys Return # "Opening COM1 Settings 9600 N 8 1"

stored_rows() {
    sqlite3 "$drive_c/results.db" "SELECT count(*) FROM Time_Record WHERE Meet_code = 'E2E'"
}
all_rows_stored() { [[ $(stored_rows) -ge $expected_rows ]]; }
wait_until 30 all_rows_stored || true
rows=$(stored_rows)
[[ $rows -eq $expected_rows ]] || fail "$rows rows stored, $expected_rows expected"
screenshot "$work/screen" && cp "$work/screen.xwd" "${SCREENSHOT_DIR:-.}/desktop-end-to-end.xwd"

# The stored times, in order, are the times of the rows the meet keeps.
tail -n +2 "$work/expected.csv" | awk -F'","' '$10 == "1\"" { print $9 }' >"$work/expected.times"
sqlite3 "$drive_c/results.db" "SELECT Lane_time FROM Time_Record WHERE Meet_code = 'E2E' ORDER BY ID" \
    >"$work/stored.times"
diff -q "$work/expected.times" "$work/stored.times" >/dev/null || fail "stored times differ from the meet's"

# Focus went back to "Go Online"; two Tabs on is "End", which reads what waits in the port,
# closes the database and the log, and ends.
wait_focus "$capture"
keys Tab Tab space
wait_until 5 has_ended "$gui_pid" || fail "the program did not end after End"
status=0
wait "$gui_pid" || status=$?
[[ $status -eq 0 ]] || fail "the program ended with status $status"

check_log "$drive_c/tmp/ares.log" "$work/meet.bytes"
echo "1 passed, 0 failed"
