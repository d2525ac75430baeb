// The platform layer reaches the operating system.
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif
