#pragma once

#include <QIcon>
#include <QPixmap>

namespace ares {

// The program's icon, drawn here so that it scales cleanly: a pool with lane ropes and a
// stopwatch. The same image serves both windows, the .desktop entry and the taskbar.
QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();

}  // namespace ares
