#!/usr/bin/env bash
# The web board in a real browser: a simulated heat is captured by ares-capture-cli with
# --board-listen; headless Chromium (driven by browser_page.py) loads the page, and its
# headings and lane texts come to equal the desk's board (board.json) once the heat is in.
# The screenshot is kept as board.png in OUTPUT_FOLDER.
#   board_in_chromium.sh ARES_CAPTURE_CLI OUTPUT_FOLDER
set -euo pipefail
cli=${1:?usage: board_in_chromium.sh ARES_CAPTURE_CLI OUTPUT_FOLDER}
out=${2:?usage: board_in_chromium.sh ARES_CAPTURE_CLI OUTPUT_FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
capture_pid=
simulate_pid=
cleanup() {
    [[ -n $capture_pid ]] && kill "$capture_pid" 2>/dev/null || true
    [[ -n $simulate_pid ]] && kill "$simulate_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "board_in_chromium: $*" >&2
    exit 1
}
export XDG_DATA_HOME="$work/data"

"$cli" init-db "$work/meet.db" >/dev/null
"$cli" simulate --pty --link 7 --speed 20 --seed 4 --events 1 --keep-open \
    >"$work/simulate.out" 2>&1 &
simulate_pid=$!
for _ in $(seq 1 100); do
    [[ -e $XDG_DATA_HOME/ares-capture/dosdevices/com7 ]] && break
    sleep 0.1
done
"$cli" capture --db "$work/meet.db" --meet WEB --port 7 --store --board-listen 0 \
    >"$work/capture.out" 2>"$work/capture.err" &
capture_pid=$!
url=
for _ in $(seq 1 100); do
    url=$(sed -n 's/^.*web board: serving on \(http:[^ ]*\)$/\1/p' "$work/capture.err" | tail -1)
    [[ -n $url ]] && break
    sleep 0.1
done
[[ -n $url ]] || fail "the capture named no address: $(cat "$work/capture.err")"
# The heat is in once the board holds times and stays the same for two seconds.
previous=
for _ in $(seq 1 60); do
    curl -sf "${url}board.json" >"$work/board.json" ||
        fail "board.json did not answer at ${url}: $(cat "$work/capture.err")"
    board=$(sed 's/"lastHeardMs":[0-9]*//' "$work/board.json")
    if [[ $board == "$previous" ]] && grep -q '[0-9][0-9]\.[0-9][0-9]' <<<"$board"; then
        break
    fi
    previous=$board
    sleep 2
done
# The lane texts the page must show: the desk's board, four cells a row.
expected=$(python3 -c '
import json, sys
board = json.load(open(sys.argv[1]))
cells = [board["event"], board["heat"]] + [text for row in board["rows"]
         for text in (row["lane"], row["time"], row["laps"], row["position"])]
times = [row["time"] for row in board["rows"] if row["time"].strip()]
if len(times) < 4:
    sys.exit("the heat is not on the board: %r" % board)
print(json.dumps(cells))' "$work/board.json") || fail "$expected"
shown='JSON.stringify([document.getElementById("event").textContent,
    document.getElementById("heat").textContent].concat(
    Array.from(document.querySelectorAll("td"), cell => cell.textContent)))'
# Then the desk's program is restarted on the same address: the open page reconnects by
# itself and shows the new program's board (a fresh one, before any heat).
port=${url##*:}
port=${port%/}
cat >"$work/restart.sh" <<RESTART
kill $capture_pid
while kill -0 $capture_pid 2>/dev/null; do sleep 0.1; done
"$cli" capture --db "$work/meet.db" --meet WEB2 --port 7 --board-listen $port \\
    >"$work/capture2.out" 2>"$work/capture2.err" &
echo \$! >"$work/capture2.pid"
RESTART
python3 "$(dirname "$0")/browser_page.py" "$url" "$shown === JSON.stringify($expected)" \
    "$shown" "$out/board.png" \
    --then "bash $work/restart.sh" 'document.getElementById("event").textContent === "Event"' \
    >"$work/page.json" 2>"$work/page.err" ||
    fail "the page did not show the board $expected, or did not reconnect: $(cat "$work/page.err")"
capture_pid=$(cat "$work/capture2.pid")
echo "the page shows the desk's board and reconnects after a restart; screenshot in $out/board.png"
[[ -s $out/board.png ]] || fail "the screenshot is empty"
