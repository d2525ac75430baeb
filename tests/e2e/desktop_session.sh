# Helpers of the desktop programs' end-to-end tests (sourced): a meet recorded from the
# simulator, a virtual X display, the program's windows waited for by their titles and driven
# with the keyboard, the communications log checked against the bytes sent.
# The sourcing script sets cli (ares-capture-cli), work (its temporary folder) and pids (an
# array of the processes to stop at the end) before it calls them.

# On a failure the screen is kept as failure_screenshot (an .xwd path) when the script names one.
fail() {
    echo "FAIL: $*" >&2
    if [[ -n ${failure_screenshot:-} && -n ${DISPLAY:-} ]]; then
        xwd -root -silent >"$failure_screenshot" 2>/dev/null || true
    fi
    exit 1
}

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

# record_meet BYTES EXPECTED SIMULATE-OPTIONS...: the exact bytes the console sends for a meet
# into BYTES and the rows a capture must store into EXPECTED (CSV). The simulator plays it onto
# a pseudo-terminal, cat takes everything off the line, and the simulator ends once the line
# is empty.
record_meet() {
    local bytes=$1 expected=$2
    shift 2
    "$cli" simulate --pty --speed 0 --expect "$expected" "$@" \
        >"$work/recorder.out" 2>"$work/recorder.err" &
    local recorder=$!
    pids+=($recorder)
    wait_until 10 has_line "$work/recorder.out" || fail "the simulator named no pseudo-terminal"
    cat "$(head -n 1 "$work/recorder.out")" >"$bytes" 2>/dev/null &
    local reader=$!
    pids+=($reader)
    wait_until 30 has_ended "$recorder" || fail "the simulator did not end once its meet was read"
    wait_until 10 has_ended "$reader" || fail "the reader of the meet did not end"
    local summary
    summary=$(cat "$work/recorder.err")
    [[ $summary =~ sent\ ([0-9]+)\ of\ ([0-9]+)\ bytes && ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] ||
        fail "the simulator did not send its whole meet: $summary"
    local sent_bytes=${BASH_REMATCH[1]}
    [[ $summary != *"not read"* ]] || fail "the meet was not read off the line: $summary"
    [[ $(stat -c %s "$bytes") -eq $sent_bytes ]] || fail "$(stat -c %s "$bytes") bytes read of $sent_bytes sent"
    # A log line ends at CR: a meet holding one could not be played back from a log unchanged.
    [[ $(tr -cd '\r' <"$bytes" | wc -c) -eq 0 ]] || fail "the meet holds a CR"
    echo "$summary" >"$work/meet.summary"
}

# The rows the meet keeps, as the simulator's CSV lists them.
expected_row_count() {
    tail -n +2 "$1" | grep -c ',"1"$' || true
}

# Starts a virtual X display and exports DISPLAY.
start_display() {
    export DISPLAY=:$((90 + RANDOM % 400))
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    wait_until 5 xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start"
}

# Keys go to the window that has the keyboard focus, so each window is waited for until it
# is shown and has the focus, never for a fixed time. window_class (a regular expression)
# names the program's windows.
shown_window() {  # prints the id of a shown window of the program titled exactly $1
    local id
    for id in $(xdotool search --onlyvisible --class "$window_class" 2>/dev/null); do
        if [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
wait_window() {  # the same, waiting up to $2 seconds (20 unless given) for it
    local id
    for _ in $(seq $((${2:-20} * 10))); do
        id=$(shown_window "$1") && echo "$id" && return 0
        sleep 0.1
    done
    fail "no window \"$1\" was shown"
}
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
wait_focus() { wait_until 20 has_focus "$1" || fail "window $1 did not take the keyboard focus"; }
# Gives a window the keyboard focus as the operator's click does: without a window manager
# nothing else gives it to a window that Wine shows.
click_focus() {
    xdotool windowfocus --sync "$1" || fail "window $1 cannot take the focus"
    wait_focus "$1"
}
keys() { xdotool key --delay 60 "$@"; }

is_shown() { xdotool search --onlyvisible --class "$window_class" 2>/dev/null | grep -qx "$1"; }

# press_until CONDITION ID ACTION...: gives the shown window ID the focus and runs ACTION (keys
# or a click), until the command CONDITION holds. Wine makes a window active a moment after it
# has the X focus, and a key pressed before goes nowhere: the action runs again while the
# window is still shown, up to five times.
press_until() {
    local condition=$1 id=$2
    shift 2
    for _ in 1 2 3 4 5; do
        if is_shown "$id"; then
            click_focus "$id"
            "$@"
        fi
        wait_until 4 "$condition" && return 0
    done
    fail "window $id: \"$*\" did not lead to $condition"
}

# click_twips ID LEFT TOP: a click of the left button at a point of the window given in twips,
# as the windows lay themselves out (96 dots an inch on the virtual display).
click_twips() {
    xdotool mousemove --window "$1" $(($2 * 96 / 1440)) $(($3 * 96 / 1440)) click 1
}

# Saves the whole screen as an X window dump, $1 without its extension: .xwd.
screenshot() {
    xwd -root -silent >"$1.xwd" || fail "no screenshot $1.xwd"
}

# check_log LOG MEET: the log is one line per read, each ended by CR LF. Its lines joined are
# the bytes the console sent up to "End": the whole meet, then the keep-alives (SOH DC2 "9"
# DC4 "T" "P" EOT) of the seconds the line stayed up after it.
check_log() {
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
    ' "$1" "$2" 2>"$work/log.check" ||
        fail "the communications log $1 is not the bytes sent: $(cat "$work/log.check")"
}
