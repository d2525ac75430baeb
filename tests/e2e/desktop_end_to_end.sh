#!/usr/bin/env bash
# The desktop program on a virtual X display, driven with the keyboard as an operator would:
# set-up, "Go Online" with both questions answered Yes, a simulated heat on COM1. The rows
# must arrive in the results database and the log must hold the bytes sent.
# Usage: desktop_end_to_end.sh ARES_CAPTURE ARES_CAPTURE_CLI
set -euo pipefail
gui=$1
cli=$2

work=$(mktemp -d)
export XDG_DATA_HOME=$work/data
display_number=$((90 + RANDOM % 400))
export DISPLAY=:$display_number
pids=()
finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

drive_c=$XDG_DATA_HOME/ares-capture/drive_c
mkdir -p "$drive_c"
"$cli" init-db "$drive_c/results.db" >/dev/null

Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# One event of the meet on COM1; the line holds the bytes until the program opens the port.
"$cli" simulate --pty --link 1 --events 1 --seed 11 --speed 0 --keep-open \
    --expect "$work/expected.csv" >/dev/null 2>"$work/simulator.err" &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/expected.csv && -e $XDG_DATA_HOME/ares-capture/dosdevices/com1 ]] && break; sleep 0.1; done
expected_rows=$(tail -n +2 "$work/expected.csv" | grep -c ',"1"$' || true)
[[ $expected_rows -gt 0 ]] || fail "the simulator wrote no expected rows"

"$gui" >"$work/gui.out" 2>&1 &
gui_pid=$!
pids+=($gui_pid)

wait_window() {  # a window whose title is exactly $1
    xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}
keys() { xdotool key --delay 60 "$@"; }

setup=$(wait_window "Data Capture Module")
xdotool windowactivate --sync "$setup" >/dev/null 2>&1 || true
sleep 0.3
# Focus starts in the database box: replace it, then Tab to the meet code, then to "Enter".
keys ctrl+a
xdotool type --delay 20 'c:\results.db'
keys Tab Tab
xdotool type --delay 20 'E2E'
keys Tab Tab space

# The capture window's load shows the database path in a message box.
box=$(wait_window "ARES Data Capture")
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
keys Return
capture=$(wait_window "Dodu Zezu Rizodev Erorud - COM1")
xdotool windowactivate --sync "$capture" >/dev/null 2>&1 || true
sleep 0.3
# Focus is on "Clear Database"; the next in the tab order is "Go Online".
keys Tab space
sleep 0.5
keys space  # "Create communications log file?" Yes (the focus is on Yes)
sleep 0.5
keys space  # "Create results database?" Yes
box=$(wait_window "ARES Data Capture")
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
keys Return  # "Opening COM1 Settings 9600 N 8 1"

rows=0
for _ in $(seq 150); do
    rows=$(sqlite3 "$drive_c/results.db" "SELECT count(*) FROM Time_Record WHERE Meet_code = 'E2E'")
    [[ $rows -ge $expected_rows ]] && break
    sleep 0.2
done
[[ $rows -eq $expected_rows ]] || fail "$rows rows stored, $expected_rows expected"
sleep 1
xwd -root -silent >"$work/screen.xwd" && cp "$work/screen.xwd" "${SCREENSHOT_DIR:-.}/desktop-end-to-end.xwd"

# The stored times, in order, are the times of the rows the meet keeps.
tail -n +2 "$work/expected.csv" | awk -F'","' '$10 == "1\"" { print $9 }' >"$work/expected.times"
sqlite3 "$drive_c/results.db" "SELECT Lane_time FROM Time_Record WHERE Meet_code = 'E2E' ORDER BY ID" \
    >"$work/stored.times"
diff -q "$work/expected.times" "$work/stored.times" >/dev/null || fail "stored times differ from the meet's"
[[ -s $drive_c/tmp/ares.log ]] || fail "no communications log"

# Focus went back to "Go Online"; two Tabs on is "End", which closes the database and ends.
xdotool windowactivate --sync "$capture" >/dev/null 2>&1 || true
keys Tab Tab space
status=0
for _ in $(seq 50); do kill -0 "$gui_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gui_pid" 2>/dev/null && fail "the program did not end after End"
wait "$gui_pid" || status=$?
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "1 passed, 0 failed"
