// The error image: where and how much a synthesized view differs from the captured one, as a
// heat map with its colour scale drawn beneath it.
//
// The error of a position is the root mean square of its three channel differences in byte
// levels, sqrt(((r - r')^2 + (g - g')^2 + (b - b')^2) / 3), so the mean of its square over the
// picture is the MSE the PSNR is formed from. It is shown on a fixed scale from 0 to
// dScaleMax levels (larger errors take the top colour), the same for every picture, so error
// images can be set side by side.
//
// The colours are a perceptual map, dark blue-violet through teal and green to yellow, its
// lightness rising steadily with the error: linear interpolation (in byte values) between ten
// evenly spaced stops,
//     0/9  #440154   1/9 #482878   2/9 #3E4A89   3/9 #31688E   4/9 #26828E
//     5/9  #1F9E89   6/9 #35B779   7/9 #6DCD59   8/9 #B4DE2C   9/9 #FDE725
#pragma once

#include "synth/Metrics.h"

struct ErrorImageOptions {
    // The error, in byte levels, at the top of the colour scale.
    double dScaleMax = 64.0;
    // Draw the legend (the caption "RMS error (levels)" where it fits, a colour bar with the
    // scale's values at 0, 1/4, 1/2, 3/4 and 1 of it, the last with a "+") in kErrorLegendRows
    // rows beneath the picture. Pictures narrower than
    // kErrorLegendMinWidth get no legend.
    bool bLegend = true;
};

constexpr int kErrorLegendRows = 37;
constexpr int kErrorLegendMinWidth = 32;

// The error of one position (3 bytes each), in levels, as above.
double PositionError(const unsigned char* pA, const unsigned char* pB);

// The colour of a fraction of the scale: 0 the bottom, 1 the top; below 0 (and NaN) gives the
// bottom colour, above 1 the top one.
void HeatColour(double dFraction, unsigned char rgb[3]);

// The heat map of picture against reference (the same size; grid order, row 0 the bottom row).
// heat is as wide as the pictures and, with the legend, kErrorLegendRows rows taller: the
// legend takes its bottom rows, the map the rows above. False (heat untouched) for pictures of
// different sizes, buffers that do not match their size, or a dScaleMax that is not above 0.
bool BuildErrorImage(const RgbPicture& picture, const RgbPicture& reference,
                     const ErrorImageOptions& options, RgbPicture& heat);
