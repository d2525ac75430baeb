#pragma once

#include <QFont>

namespace ares {

// The faces the windows were drawn with are Windows fonts; where one is not installed the
// nearest installed face stands in:
//   Fixedsys (the lane board)      -> DejaVu Sans Mono, Liberation Mono
//   Impact (set-up headings)       -> DejaVu Sans Condensed, heavy
//   Tahoma (set-up explanations)   -> DejaVu Sans, Liberation Sans
QFont BoardFont();
QFont ImpactFont(double pointSize);
QFont TahomaFont(double pointSize);

}  // namespace ares
