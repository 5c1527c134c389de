// One warped triangle as the rasteriser takes it.
#pragma once

#include "image/ViewImage.h"

// One warped triangle: positions and source samples of its three vertices, vertex 1 first.
struct WarpedTriangle {
    double X1, Y1, X2, Y2, X3, Y3;
    const PixelSample* pS1;
    const PixelSample* pS2;
    const PixelSample* pS3;
};
