#pragma once
// The core using Qt: not allowed.
#include <QString>
