// The warping equation: constants of a camera pair and the position of one reference pixel.
#include "warp/WarpEquation.h"

#include <cmath>
#include <limits>

#include "framework/Services.h"
#include "math/Matrix.h"

// Forms once per camera pair every term of the warping equation that depends only on the two
// cameras, so that ApplyWarp needs only multiply-adds per pixel. Each matrix is read by columns
// (a, b, c as P[i][0], P[i][1], P[i][2]). The desired camera's columns give K_x, K_y and K_w by
// cross products, and each is dotted with the reference columns and with the baseline refCOP −
// desCOP. dFront is the triple product c_d · (a_d × b_d), and ApplyWarp keeps a point only when D
// has the same sign.
WarpConstants ComputeWarpConstants(const double refP[3][3], const double desP[3][3],
                                   const double refCOP[3], const double desCOP[3]) {
    const double ar[3] = {refP[0][0], refP[1][0], refP[2][0]};
    const double br[3] = {refP[0][1], refP[1][1], refP[2][1]};
    const double cr[3] = {refP[0][2], refP[1][2], refP[2][2]};
    const double ad[3] = {desP[0][0], desP[1][0], desP[2][0]};
    const double bd[3] = {desP[0][1], desP[1][1], desP[2][1]};
    const double cd[3] = {desP[0][2], desP[1][2], desP[2][2]};

    CMatrix matrix;
    double kx[3], ky[3], kw[3];
    matrix.CrossProduct(bd, cd, kx);
    matrix.CrossProduct(cd, ad, ky);
    matrix.CrossProduct(ad, bd, kw);
    const double t[3] = {refCOP[0] - desCOP[0], refCOP[1] - desCOP[1], refCOP[2] - desCOP[2]};

    WarpConstants k;
    k.dAx = matrix.DotProduct(ar, kx);
    k.dBx = matrix.DotProduct(br, kx);
    k.dCx = matrix.DotProduct(cr, kx);
    k.dTx = matrix.DotProduct(t, kx);
    k.dAy = matrix.DotProduct(ar, ky);
    k.dBy = matrix.DotProduct(br, ky);
    k.dCy = matrix.DotProduct(cr, ky);
    k.dTy = matrix.DotProduct(t, ky);
    k.dAw = matrix.DotProduct(ar, kw);
    k.dBw = matrix.DotProduct(br, kw);
    k.dCw = matrix.DotProduct(cr, kw);
    k.dTw = matrix.DotProduct(t, kw);
    k.dFront = matrix.DotProduct(cd, kw);
    return k;
}
