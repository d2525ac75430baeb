#pragma once

class QWidget;

namespace ares {

class ConsoleFinder;

// Runs a search for the console in a modal box over the window ("consoleSearchDialog"): the
// finder ticks every 100 ms from the event loop, so the capture's own ticks go on; the box
// shows each port's state and how far the search has come, and "Stop" ("stopSearchButton")
// ends it. Returns once the search is done or stopped.
void RunConsoleSearch(QWidget& parent, ConsoleFinder& finder);

}  // namespace ares
