#include "boardserver/BoardPage.h"

namespace ares {
namespace {

constexpr std::string_view kHead = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ARES Data Capture - lane board</title>
<style nonce="@NONCE@">
html { background: #000; color: #fff; font-family: "DejaVu Sans", Arial, sans-serif; }
body { margin: 0; padding: 2vh 3vw; }
header { display: flex; justify-content: space-between; font-size: 6vh; font-weight: bold;
         color: #ff0; }
table { width: 100%; border-collapse: collapse; font-size: 6.2vh; margin-top: 1vh; }
td { padding: 0.4vh 1vw; border-bottom: 1px solid #333; white-space: pre; }
td.lane { color: #0ff; width: 10%; text-align: center; }
td.time { font-family: "DejaVu Sans Mono", monospace; text-align: right; width: 45%; }
td.laps, td.position { text-align: center; width: 15%; }
#heard { font-size: 2.4vh; color: #aaa; margin-top: 1.5vh; }
#heard.stale { color: #f66; }
@media (max-width: 600px) { header { font-size: 4.5vh; } table { font-size: 4.2vh; } }
</style>
</head>
<body>
<header><span id="event">Event</span><span id="heat">Heat</span></header>
<table><tbody id="lanes"></tbody></table>
<div id="heard">Waiting for the timing desk</div>
<script nonce="@NONCE@">
"use strict";
const lanes = document.getElementById("lanes");
const cells = [];
for (let row = 0; row < 10; ++row) {
  const tr = document.createElement("tr");
  const line = {};
  for (const name of ["lane", "time", "laps", "position"]) {
    const td = document.createElement("td");
    td.className = name;
    tr.appendChild(td);
    line[name] = td;
  }
  lanes.appendChild(tr);
  cells.push(line);
}
let lastHeardMs = null;
let timesWaiting = 0;
let connected = false;
function show(board) {
  document.getElementById("event").textContent = board.event;
  document.getElementById("heat").textContent = board.heat;
  board.rows.forEach((row, i) => {
    for (const name of ["lane", "time", "laps", "position"]) {
      if (cells[i][name].textContent !== row[name]) cells[i][name].textContent = row[name];
    }
  });
  lastHeardMs = board.lastHeardMs;
  timesWaiting = board.timesWaiting || 0;
  heard();
}
function heard() {
  const line = document.getElementById("heard");
  if (!connected) {
    line.textContent = "Reconnecting to the timing desk...";
    line.className = "stale";
    return;
  }
  const waiting = timesWaiting > 0 ?
      "; " + timesWaiting + (timesWaiting === 1 ? " time" : " times") +
      " waiting for the database" : "";
  if (lastHeardMs === null) {
    line.textContent = "The console has not been heard from yet" + waiting;
    line.className = waiting ? "stale" : "";
    return;
  }
  const seconds = Math.max(0, Math.round((Date.now() - lastHeardMs) / 1000));
  line.textContent = "Console last heard " + (seconds < 2 ? "just now" : seconds + " s ago") +
      " (" + new Date(lastHeardMs).toLocaleTimeString() + ")" + waiting;
  line.className = seconds > 30 || waiting ? "stale" : "";
}
fetch("board.json", {cache: "no-store"}).then(r => r.json()).then(b => { connected = true; show(b); })
    .catch(() => {});
const events = new EventSource("events");
events.onopen = () => { connected = true; heard(); };
events.onmessage = e => show(JSON.parse(e.data));
events.onerror = () => { connected = false; heard(); };
setInterval(heard, 1000);
</script>
</body>
</html>
)page";

}  // namespace

std::string BoardPage(std::string_view nonce) {
    std::string page(kHead);
    const std::string_view marker = "@NONCE@";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
        page.replace(at, marker.size(), nonce);
        at += nonce.size();
    }
    return page;
}

}  // namespace ares
