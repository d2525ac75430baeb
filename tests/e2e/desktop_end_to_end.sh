#!/usr/bin/env bash
# The desktop program on a virtual X display, driven with the keyboard as an operator would:
# set-up, "Go Online" with both questions answered Yes, a simulated event on COM1, "End". The
# rows the meet keeps must arrive in the results database, and the communications log must
# hold exactly the bytes the console sent.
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

# Polls a condition ten times a second for up to $1 seconds.
wait_until() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
has_line() { [[ -s $1 && $(wc -l <"$1") -ge 1 ]]; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }

drive_c=$XDG_DATA_HOME/ares-capture/drive_c
mkdir -p "$drive_c"
"$cli" init-db "$drive_c/results.db" >/dev/null

# One event of a meet, and the exact bytes the console sends for it: the simulator plays it
# onto a pseudo-terminal, cat takes everything off the line, and the simulator ends once
# the line is empty.
"$cli" simulate --pty --events 1 --seed 11 --speed 0 --expect "$work/expected.csv" \
    >"$work/recorder.out" 2>"$work/recorder.err" &
recorder=$!
pids+=($recorder)
wait_until 10 has_line "$work/recorder.out" || fail "the simulator named no pseudo-terminal"
cat "$(head -n 1 "$work/recorder.out")" >"$work/meet.bytes" 2>/dev/null &
reader=$!
pids+=($reader)
wait_until 30 has_ended "$recorder" || fail "the simulator did not end once its meet was read"
wait_until 10 has_ended "$reader" || fail "the reader of the meet did not end"
summary=$(cat "$work/recorder.err")
[[ $summary =~ sent\ ([0-9]+)\ of\ ([0-9]+)\ bytes && ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] ||
    fail "the simulator did not send its whole meet: $summary"
sent_bytes=${BASH_REMATCH[1]}
[[ $summary != *"not read"* ]] || fail "the meet was not read off the line: $summary"
read_bytes=$(stat -c %s "$work/meet.bytes")
[[ $read_bytes -eq $sent_bytes ]] || fail "$read_bytes bytes read of $sent_bytes sent"
# A log line ends at CR: a meet holding one could not be played back from a log unchanged.
[[ $(tr -cd '\r' <"$work/meet.bytes" | wc -c) -eq 0 ]] || fail "the meet holds a CR"
expected_rows=$(tail -n +2 "$work/expected.csv" | grep -c ',"1"$' || true)
[[ $expected_rows -gt 0 ]] || fail "the simulator wrote no expected rows"

Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_until 5 xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"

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

# Keys go to the window that has the keyboard focus, so each window is waited for until it
# is shown and has the focus, never for a fixed time.
shown_window() {  # prints the id of a shown window of the program titled exactly $1
    local id
    for id in $(xdotool search --onlyvisible --class '^ares-capture$' 2>/dev/null); do
        if [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
wait_window() {  # the same, waiting up to 20 s for it
    local id
    for _ in $(seq 200); do
        id=$(shown_window "$1") && echo "$id" && return 0
        sleep 0.1
    done
    fail "no window \"$1\" was shown"
}
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
wait_focus() { wait_until 20 has_focus "$1" || fail "window $1 did not take the keyboard focus"; }
keys() { xdotool key --delay 60 "$@"; }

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
xwd -root -silent >"$work/screen.xwd" && cp "$work/screen.xwd" "${SCREENSHOT_DIR:-.}/desktop-end-to-end.xwd"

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

# The log is one line per read, each ended by CR LF. Its lines joined are the bytes the
# console sent up to "End": the whole meet, then the keep-alives (SOH DC2 "9" DC4 "T" "P"
# EOT) of the seconds the line stayed up after it.
perl -e '
    sub slurp { open(my $f, "<:raw", $_[0]) or die "cannot read $_[0]\n"; local $/; <$f> }
    my ($log, $meet) = (slurp($ARGV[0]), slurp($ARGV[1]));
    $log =~ /\r\n\z/ or die "the log does not end with a whole line\n";
    (my $joined = $log) =~ s/\r\n//g;
    substr($joined, 0, length $meet) eq $meet
        or die "the log does not begin with the bytes of the meet\n";
    my $after = substr($joined, length $meet);
    my $keepAlives = "\x01\x{12}9\x{14}TP\x04" x (1 + length($after) / 7);
    substr($keepAlives, 0, length $after) eq $after
        or die "after the meet the log holds other bytes than keep-alives\n";
' "$drive_c/tmp/ares.log" "$work/meet.bytes" 2>"$work/log.check" ||
    fail "the communications log is not the bytes sent: $(cat "$work/log.check")"
echo "1 passed, 0 failed"
