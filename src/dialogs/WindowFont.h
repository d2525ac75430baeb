#pragma once

#include <QFont>

namespace ares {

// The windows were drawn for MS Sans Serif. Where it is not installed the nearest installed
// face is used: Liberation Sans (Arial's metrics, close to MS Sans Serif's width), then
// DejaVu Sans, then whatever sans-serif face the system offers.
QFont WindowFont(double pointSize, bool bold);

}  // namespace ares
