// How close a synthesized view is to the view a camera captured there: PSNR over the whole
// picture and over the positions the synthesis drew, SSIM and the coverage. One definition, for
// the tools and the viewer alike.
//
// Pictures are 8-bit RGB in grid order, as CViewImage holds them: position (x, y) at
// (y * nWidth + x) * 3, row 0 the bottom row of the picture. A captured image read from a file
// (top row first) is turned over into this order before it is compared.
//
// A synthesized view covers a window of the target camera's image plane: plane columns
// nXOff .. nXOff + width - 1 and rows nYOff .. nYOff + height - 1. The captured image of that
// camera is the frame of plane columns 0 .. W - 1 and rows 0 .. H - 1 (its grid position (x, y)
// is plane position (x, y)). The window is placed into the frame by its offsets; every frame
// position the window does not draw counts as black, and no position is left out of the score.
#pragma once

#include <vector>

// An 8-bit RGB picture in grid order (row 0 the bottom row), 3 bytes a position.
struct RgbPicture {
    int nWidth = 0, nHeight = 0;
    std::vector<unsigned char> rgb;
};

// A window placed into a frame: the frame's picture (black outside the window) and which of its
// positions the window drew (1) or not (0).
struct PlacedWindow {
    RgbPicture picture;
    std::vector<unsigned char> drawn;
};

// Places window (grid order) whose column 0 and row 0 are the plane coordinates nXOff, nYOff
// into a frame of nFrameWidth x nFrameHeight: the frame takes the window's colours wherever the
// two meet (a position the window leaves black, such as an unfilled hole, is black there too) and
// is black elsewhere. pDrawn (one byte a window position, non-zero for drawn) says which window
// positions were drawn, for the scores over the drawn positions and the coverage; null means
// all of them. The parts of the window outside the frame are dropped. False (placed untouched)
// for a window whose rgb or drawn size does not match its width and height, or a frame side
// below 1.
bool PlaceWindow(const RgbPicture& window, const std::vector<unsigned char>* pDrawn, int nXOff,
                 int nYOff, int nFrameWidth, int nFrameHeight, PlacedWindow& placed);

// The scores of a picture against the captured reference of the same size.
struct QualityScores {
    // Mean squared error of the bytes over every position and the three channels, and its PSNR,
    // 10 log10(255^2 / MSE) in dB: +infinity for identical pictures (MSE 0), never a cap.
    double dMse = 0.0;
    double dPsnr = 0.0;
    // The same over the drawn positions only; NaN for both when nothing was drawn.
    double dMseDrawn = 0.0;
    double dPsnrDrawn = 0.0;
    // SSIM (see Ssim), NaN for a picture under 11 positions on a side.
    double dSsim = 0.0;
    // Drawn positions, all positions, and their ratio (0 to 1).
    long nDrawn = 0, nPositions = 0;
    double dCoverage = 0.0;
};

// Scores picture against reference. drawn holds a byte a position (non-zero: drawn), or is
// empty when every position counts as drawn. False (scores untouched) when the sizes differ, a
// side is below 1 or a buffer does not match its size.
bool ScorePicture(const RgbPicture& picture, const std::vector<unsigned char>& drawn,
                  const RgbPicture& reference, QualityScores& scores);

// 10 log10(255^2 / dMse): +infinity for 0, NaN for a negative or NaN error.
double PsnrOfMse(double dMse);

// The structural similarity of two pictures of the same size, in its usual 8-bit form: local
// means, variances and covariance under a Gaussian window of 11 x 11 positions (sigma 1.5,
// weights normalised to sum 1), C1 = (0.01 * 255)^2, C2 = (0.03 * 255)^2,
//     SSIM = (2 mu_a mu_b + C1) (2 cov_ab + C2) / ((mu_a^2 + mu_b^2 + C1) (var_a + var_b + C2)),
// averaged over every position where the whole window lies inside the picture (no padding, no
// down-sampling), for each of the three channels separately, and the mean of the three channels
// returned. 1 for identical pictures. NaN when the sizes differ or a side is below 11.
double Ssim(const RgbPicture& a, const RgbPicture& b);
