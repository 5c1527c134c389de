#include "synth/Metrics.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int kSsimSide = 11;
constexpr int kSsimRadius = kSsimSide / 2;

bool Consistent(const RgbPicture& picture) {
    return picture.nWidth >= 1 && picture.nHeight >= 1 &&
           picture.rgb.size() == static_cast<size_t>(picture.nWidth) * picture.nHeight * 3;
}

// The normalised one-dimensional Gaussian; the window's weights are the products of two, so
// they sum to 1 as well.
void SsimWeights(double weights[kSsimSide]) {
    double dSum = 0.0;
    for (int i = 0; i < kSsimSide; ++i) {
        const double d = i - kSsimRadius;
        weights[i] = std::exp(-(d * d) / (2.0 * 1.5 * 1.5));
        dSum += weights[i];
    }
    for (int i = 0; i < kSsimSide; ++i)
        weights[i] /= dSum;
}

// The five local sums of one row of one channel (a, b, a^2, b^2, a b), filtered along the row
// over the positions whose window fits: nOut = width - 10 values each.
void FilterRow(const unsigned char* pA, const unsigned char* pB, int nWidth, int nChannel,
               const double weights[kSsimSide], double* pOut) {
    const int nOut = nWidth - (kSsimSide - 1);
    for (int x = 0; x < nOut; ++x) {
        double s[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < kSsimSide; ++k) {
            const double a = pA[(x + k) * 3 + nChannel];
            const double b = pB[(x + k) * 3 + nChannel];
            const double w = weights[k];
            s[0] += w * a;
            s[1] += w * b;
            s[2] += w * (a * a);
            s[3] += w * (b * b);
            s[4] += w * (a * b);
        }
        for (int q = 0; q < 5; ++q)
            pOut[q * nOut + x] = s[q];
    }
}

// The sum of the SSIM map of one channel over the positions whose window fits. The rows filtered
// along x are kept in a ring of 11, so the memory grows with the width only.
double ChannelSsimSum(const RgbPicture& a, const RgbPicture& b, int nChannel,
                      const double weights[kSsimSide]) {
    const double dC1 = (0.01 * 255.0) * (0.01 * 255.0);
    const double dC2 = (0.03 * 255.0) * (0.03 * 255.0);
    const int nOut = a.nWidth - (kSsimSide - 1);
    const size_t nRowValues = static_cast<size_t>(nOut) * 5;
    std::vector<double> ring(nRowValues * kSsimSide);
    double dSum = 0.0;
    for (int y = 0; y < a.nHeight; ++y) {
        const size_t nRowStart = static_cast<size_t>(y) * a.nWidth * 3;
        FilterRow(a.rgb.data() + nRowStart, b.rgb.data() + nRowStart, a.nWidth, nChannel, weights,
                  ring.data() + (y % kSsimSide) * nRowValues);
        if (y < kSsimSide - 1)
            continue;
        const int nTop = y - (kSsimSide - 1);
        for (int x = 0; x < nOut; ++x) {
            double s[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
            for (int k = 0; k < kSsimSide; ++k) {
                const double* pRow = ring.data() + ((nTop + k) % kSsimSide) * nRowValues;
                for (int q = 0; q < 5; ++q)
                    s[q] += weights[k] * pRow[q * nOut + x];
            }
            const double dMuA = s[0], dMuB = s[1];
            const double dVarA = s[2] - dMuA * dMuA;
            const double dVarB = s[3] - dMuB * dMuB;
            const double dCov = s[4] - dMuA * dMuB;
            dSum += ((2.0 * dMuA * dMuB + dC1) * (2.0 * dCov + dC2)) /
                    ((dMuA * dMuA + dMuB * dMuB + dC1) * (dVarA + dVarB + dC2));
        }
    }
    return dSum;
}

} // namespace

bool PlaceWindow(const RgbPicture& window, const std::vector<unsigned char>* pDrawn, int nXOff,
                 int nYOff, int nFrameWidth, int nFrameHeight, PlacedWindow& placed) {
    const size_t nWindow = static_cast<size_t>(window.nWidth) * window.nHeight;
    if (window.nWidth < 0 || window.nHeight < 0 || window.rgb.size() != nWindow * 3 ||
        (pDrawn && pDrawn->size() != nWindow) || nFrameWidth < 1 || nFrameHeight < 1)
        return false;
    const size_t nFrame = static_cast<size_t>(nFrameWidth) * nFrameHeight;
    PlacedWindow out;
    out.picture.nWidth = nFrameWidth;
    out.picture.nHeight = nFrameHeight;
    out.picture.rgb.assign(nFrame * 3, 0);
    out.drawn.assign(nFrame, 0);
    // Window row j is plane row nYOff + j, which is frame row nYOff + j when it lies in the frame;
    // the sums are taken in 64 bits, so no offset can overflow them.
    for (int j = 0; j < window.nHeight; ++j) {
        const long long nY = static_cast<long long>(nYOff) + j;
        if (nY < 0 || nY >= nFrameHeight)
            continue;
        for (int i = 0; i < window.nWidth; ++i) {
            const long long nX = static_cast<long long>(nXOff) + i;
            const size_t nFrom = static_cast<size_t>(j) * window.nWidth + i;
            if (nX < 0 || nX >= nFrameWidth)
                continue;
            const size_t nTo = static_cast<size_t>(nY) * nFrameWidth + static_cast<size_t>(nX);
            out.drawn[nTo] = !pDrawn || (*pDrawn)[nFrom] ? 1 : 0;
            for (int c = 0; c < 3; ++c)
                out.picture.rgb[nTo * 3 + c] = window.rgb[nFrom * 3 + c];
        }
    }
    placed = std::move(out);
    return true;
}

double PsnrOfMse(double dMse) {
    if (!(dMse >= 0.0))
        return NAN;
    if (dMse == 0.0)
        return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / dMse);
}

double Ssim(const RgbPicture& a, const RgbPicture& b) {
    if (!Consistent(a) || !Consistent(b) || a.nWidth != b.nWidth || a.nHeight != b.nHeight ||
        a.nWidth < kSsimSide || a.nHeight < kSsimSide)
        return NAN;
    double weights[kSsimSide];
    SsimWeights(weights);
    const double dPositions = static_cast<double>(a.nWidth - (kSsimSide - 1)) *
                              static_cast<double>(a.nHeight - (kSsimSide - 1));
    double dSum = 0.0;
    for (int c = 0; c < 3; ++c)
        dSum += ChannelSsimSum(a, b, c, weights) / dPositions;
    return dSum / 3.0;
}

bool ScorePicture(const RgbPicture& picture, const std::vector<unsigned char>& drawn,
                  const RgbPicture& reference, QualityScores& scores) {
    const size_t nPositions = static_cast<size_t>(picture.nWidth) * picture.nHeight;
    if (!Consistent(picture) || !Consistent(reference) || picture.nWidth != reference.nWidth ||
        picture.nHeight != reference.nHeight || (!drawn.empty() && drawn.size() != nPositions))
        return false;
    // Sums of squared byte differences are whole numbers: 64 bits hold them exactly for any
    // picture up to 2^40 positions.
    std::uint64_t nAll = 0, nDrawnSum = 0;
    long nDrawn = 0;
    for (size_t i = 0; i < nPositions; ++i) {
        std::uint64_t nHere = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = static_cast<int>(picture.rgb[i * 3 + c]) - reference.rgb[i * 3 + c];
            nHere += static_cast<std::uint64_t>(d * d);
        }
        nAll += nHere;
        if (drawn.empty() || drawn[i]) {
            nDrawnSum += nHere;
            ++nDrawn;
        }
    }
    QualityScores out;
    out.nPositions = static_cast<long>(nPositions);
    out.nDrawn = nDrawn;
    out.dCoverage = static_cast<double>(nDrawn) / static_cast<double>(nPositions);
    out.dMse = static_cast<double>(nAll) / (3.0 * static_cast<double>(nPositions));
    out.dPsnr = PsnrOfMse(out.dMse);
    out.dMseDrawn = nDrawn ? static_cast<double>(nDrawnSum) / (3.0 * static_cast<double>(nDrawn))
                           : static_cast<double>(NAN);
    out.dPsnrDrawn = PsnrOfMse(out.dMseDrawn);
    out.dSsim = Ssim(picture, reference);
    scores = out;
    return true;
}
