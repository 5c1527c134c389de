// Small hostile image files made at test time: headers that declare far more than the file holds
// (decompression bombs) and sizes the warp cannot take.
#pragma once

#include <string>

// A PNG of nWidth x nHeight (8-bit RGB, or 16-bit grey when b16BitGrey) whose samples are all 0
// except the first one (set to nFirstSample), compressed at the best ratio: a 8192 x 8192 one is
// a few hundred kilobytes that decode to hundreds of megabytes. False when it cannot be written.
bool WriteZeroPng(const std::string& strPath, int nWidth, int nHeight, bool b16BitGrey,
                  unsigned nFirstSample);

// A little-endian TIFF of one 32-bit float sample per pixel, nSide x nSide, declared as one tile
// of that size whose deflate data is a few bytes: about a kilobyte on disk.
bool WriteOneTileFloatTiff(const std::string& strPath, int nSide);

// A PFM (one float channel) whose header declares nWidth x nHeight, followed by nFloats floats of
// fValue only (fewer than declared when nFloats is small).
bool WritePfm(const std::string& strPath, int nWidth, int nHeight, long nFloats, float fValue);
