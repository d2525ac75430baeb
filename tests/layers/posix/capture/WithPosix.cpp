// The core calling the operating system itself: not allowed.
#include <unistd.h>
