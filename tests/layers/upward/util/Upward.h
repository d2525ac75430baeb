#pragma once
// A text helper that reaches up into the capture core: not allowed.
#include "capture/AresMessage.h"
