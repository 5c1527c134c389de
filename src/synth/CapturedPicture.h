// The image a camera captured, read as a picture to score a synthesized view against (the
// tools' --reference and the viewer's compare modes read it the same way).
#pragma once

#include <string>

#include "synth/Metrics.h"

// Reads strPath (8 or 16 bits, grey or RGB; an alpha channel is ignored; 16-bit values are
// rounded onto 0..255 by dividing by 257) into picture in grid order (row 0 the bottom row). The
// image must be exactly nWidth x nHeight, which is checked from the header before anything is
// decoded. False with the one line "PATH: fault" (picture untouched).
bool ReadCapturedPicture(const std::string& strPath, int nWidth, int nHeight, RgbPicture& picture,
                         std::string& strError);
