#pragma once

#include <QtGlobal>

// A 24-bit RGB colour, red in the high byte (0xRRGGBB). As a background
// colour, 0 (black) means no background.
using RgbColor = quint32;
