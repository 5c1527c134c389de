// The warping equation of one reference pixel, with the terms that depend only on the two
// cameras formed once per warp. Every caller (the product warp, the border that sizes the
// window, the public WarpPixel) goes through ApplyWarp, so a vertex gets the very same position
// whichever path warps it.
#pragma once

#include <cmath>
#include <limits>

#include "framework/Services.h"
#include "math/Matrix.h"

// The parts of the warping equation that depend only on the two cameras: for K = K_x, K_y,
// K_w (b_d x c_d, c_d x a_d, a_d x b_d) the dot products with a_r, b_r, c_r and the baseline
// t = refCOP - desCOP, and c_d . K_w, the sign of D for points in front of the new camera.
struct WarpConstants {
    double dAx, dBx, dCx, dTx;
    double dAy, dBy, dCy, dTy;
    double dAw, dBw, dCw, dTw;
    double dFront;
};

WarpConstants ComputeWarpConstants(const double refP[3][3], const double desP[3][3],
                                   const double refCOP[3], const double desCOP[3]);

// The warping equation with its constants formed: X, Y and D as ((a.K) u + (b.K) v) + c.K,
// plus (t.K) disparity, in that order. False (and NaN positions) for a point without a usable
// position: |D| <= 1e-20, not in front of the new camera, or a non-finite result.
inline bool ApplyWarp(const WarpConstants& k, double u, double v, double disparity, double* outX,
                      double* outY) {
    const double X = ((k.dAx * u + k.dBx * v) + k.dCx) + k.dTx * disparity;
    const double Y = ((k.dAy * u + k.dBy * v) + k.dCy) + k.dTy * disparity;
    const double D = ((k.dAw * u + k.dBw * v) + k.dCw) + k.dTw * disparity;

    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    *outX = dNaN;
    *outY = dNaN;
    if (std::fabs(D) <= kZeroTolerance) {
        // The point lies in the plane of the new centre of projection parallel to its image
        // plane: it has no position there.
        MORROW_ASSERT(std::fabs(D) > kZeroTolerance);
        return false;
    }
    // R and -R land on the same position, so a point behind the new camera would appear
    // mirrored. The new image plane itself (ray c_d, D = c_d . K_w) is in front by definition.
    const bool bInFront = (D > 0.0 && k.dFront > 0.0) || (D < 0.0 && k.dFront < 0.0);
    if (!bInFront) // also NaN
        return false;
    const double dX = X / D;
    const double dY = Y / D;
    if (!std::isfinite(dX) || !std::isfinite(dY))
        return false;
    *outX = dX;
    *outY = dY;
    return true;
}
