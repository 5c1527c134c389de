// The quality metrics on pictures small enough to work out by hand, SSIM against a direct form of
// its definition, the placing of a window into the captured frame, and the error image.
#include "synth/Metrics.h"
#include "synth/ErrorImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

RgbPicture Flat(int nWidth, int nHeight, unsigned char r, unsigned char g, unsigned char b) {
    RgbPicture picture;
    picture.nWidth = nWidth;
    picture.nHeight = nHeight;
    for (int i = 0; i < nWidth * nHeight; ++i)
        picture.rgb.insert(picture.rgb.end(), {r, g, b});
    return picture;
}

// A picture with structure in every channel, the same for every run.
RgbPicture Seeded(int nWidth, int nHeight, std::uint32_t nSeed) {
    RgbPicture picture = Flat(nWidth, nHeight, 0, 0, 0);
    for (unsigned char& byte : picture.rgb) {
        nSeed = nSeed * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(nSeed >> 24);
    }
    return picture;
}

unsigned char* At(RgbPicture& picture, int x, int y) {
    return &picture.rgb[(static_cast<size_t>(y) * picture.nWidth + x) * 3];
}

// SSIM as its definition reads: the 11 x 11 Gaussian window formed in two dimensions at every
// position where it fits, one channel at a time.
double DirectSsim(const RgbPicture& a, const RgbPicture& b) {
    double w[11], dSum = 0.0;
    for (int i = 0; i < 11; ++i)
        dSum += w[i] = std::exp(-((i - 5) * (i - 5)) / 4.5);
    const double dC1 = 2.55 * 2.55, dC2 = 7.65 * 7.65;
    double dTotal = 0.0;
    int nCount = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y + 11 <= a.nHeight; ++y)
            for (int x = 0; x + 11 <= a.nWidth; ++x) {
                double mA = 0, mB = 0, sAA = 0, sBB = 0, sAB = 0;
                for (int j = 0; j < 11; ++j)
                    for (int i = 0; i < 11; ++i) {
                        const double dW = w[i] * w[j] / (dSum * dSum);
                        const size_t n = (static_cast<size_t>(y + j) * a.nWidth + x + i) * 3 + c;
                        const double dA = a.rgb[n], dB = b.rgb[n];
                        mA += dW * dA;
                        mB += dW * dB;
                        sAA += dW * dA * dA;
                        sBB += dW * dB * dB;
                        sAB += dW * dA * dB;
                    }
                dTotal += (2 * mA * mB + dC1) * (2 * (sAB - mA * mB) + dC2) /
                          ((mA * mA + mB * mB + dC1) * (sAA - mA * mA + sBB - mB * mB + dC2));
                ++nCount;
            }
    return dTotal / nCount;
}

TEST(Metrics, PsnrOverTheWholePictureCountsEveryPositionAndChannel) {
    // A 4 x 4 picture against one with a single position changed: the squared differences over
    // 48 values.
    struct Case {
        int dr, dg, db;
        double dMse;
    };
    const Case cases[] = {
        {0, 0, 0, 0.0},             // identical
        {10, 10, 10, 300.0 / 48},   // one position off by 10 in every channel
        {10, 0, 0, 100.0 / 48},     // one channel only
        {-100, 0, 0, 10000.0 / 48}, // a channel gone black
    };
    for (const Case& c : cases) {
        const RgbPicture reference = Flat(4, 4, 100, 100, 100);
        RgbPicture picture = reference;
        unsigned char* p = At(picture, 2, 1);
        p[0] = static_cast<unsigned char>(p[0] + c.dr);
        p[1] = static_cast<unsigned char>(p[1] + c.dg);
        p[2] = static_cast<unsigned char>(p[2] + c.db);
        QualityScores scores;
        ASSERT_TRUE(ScorePicture(picture, {}, reference, scores));
        EXPECT_DOUBLE_EQ(scores.dMse, c.dMse);
        if (c.dMse == 0.0)
            EXPECT_TRUE(std::isinf(scores.dPsnr) && scores.dPsnr > 0) << "identical is +inf dB";
        else
            EXPECT_NEAR(scores.dPsnr, 10.0 * std::log10(255.0 * 255.0 / c.dMse), 1e-12);
        EXPECT_EQ(scores.nDrawn, 16);
        EXPECT_EQ(scores.dCoverage, 1.0);
    }
    EXPECT_NEAR(PsnrOfMse(255.0 * 255.0 / 3.0), 10.0 * std::log10(3.0), 1e-12);
    EXPECT_TRUE(std::isnan(PsnrOfMse(-1.0)));
}

TEST(Metrics, DrawnPositionsHaveTheirOwnPsnrAndTheCoverage) {
    const RgbPicture reference = Flat(4, 2, 50, 60, 70);
    RgbPicture picture = reference;
    // Position (0, 0) not drawn and black; position (3, 1) drawn and off by 6 in green.
    At(picture, 0, 0)[0] = At(picture, 0, 0)[1] = At(picture, 0, 0)[2] = 0;
    At(picture, 3, 1)[1] = 66;
    std::vector<unsigned char> drawn(8, 1);
    drawn[0] = 0;
    QualityScores scores;
    ASSERT_TRUE(ScorePicture(picture, drawn, reference, scores));
    EXPECT_DOUBLE_EQ(scores.dMse, (50.0 * 50 + 60 * 60 + 70 * 70 + 36) / 24.0);
    EXPECT_DOUBLE_EQ(scores.dMseDrawn, 36.0 / 21.0);
    EXPECT_NEAR(scores.dPsnrDrawn, 10.0 * std::log10(255.0 * 255.0 * 21.0 / 36.0), 1e-12);
    EXPECT_EQ(scores.nDrawn, 7);
    EXPECT_EQ(scores.nPositions, 8);
    EXPECT_DOUBLE_EQ(scores.dCoverage, 7.0 / 8.0);

    ASSERT_TRUE(ScorePicture(picture, std::vector<unsigned char>(8, 0), reference, scores));
    EXPECT_EQ(scores.nDrawn, 0);
    EXPECT_TRUE(std::isnan(scores.dPsnrDrawn)) << "no drawn position has no score";
    EXPECT_TRUE(std::isfinite(scores.dPsnr));

    // Sizes that do not match are refused.
    EXPECT_FALSE(ScorePicture(Flat(4, 3, 0, 0, 0), {}, reference, scores));
    EXPECT_FALSE(ScorePicture(picture, std::vector<unsigned char>(7, 1), reference, scores));
}

TEST(Metrics, SsimIsOneForIdenticalPicturesAndFollowsItsDefinition) {
    const RgbPicture a = Seeded(17, 14, 7);
    EXPECT_EQ(Ssim(a, a), 1.0);
    const RgbPicture b = Seeded(17, 14, 99991);
    const double dSsim = Ssim(a, b);
    EXPECT_NEAR(dSsim, DirectSsim(a, b), 1e-12);
    EXPECT_LT(std::fabs(dSsim), 0.2) << "unrelated noise";
    EXPECT_EQ(dSsim, Ssim(b, a));

    // Two flat pictures: no variance, only the means' term (2 m n + C1) / (m^2 + n^2 + C1).
    const double dC1 = 2.55 * 2.55;
    const double dExpected = ((2 * 100.0 * 110 + dC1) / (100.0 * 100 + 110 * 110 + dC1) +
                              (2 * 20.0 * 20 + dC1) / (20.0 * 20 + 20 * 20 + dC1) +
                              (2 * 0.0 * 255 + dC1) / (0.0 + 255 * 255 + dC1)) /
                             3;
    EXPECT_NEAR(Ssim(Flat(12, 11, 100, 20, 0), Flat(12, 11, 110, 20, 255)), dExpected, 1e-9);

    // A picture under 11 on a side has no window, and sizes must match.
    EXPECT_TRUE(std::isnan(Ssim(Flat(10, 20, 1, 2, 3), Flat(10, 20, 1, 2, 3))));
    EXPECT_TRUE(std::isnan(Ssim(a, Seeded(17, 15, 7))));
    QualityScores scores;
    ASSERT_TRUE(ScorePicture(Flat(4, 4, 1, 2, 3), {}, Flat(4, 4, 1, 2, 3), scores));
    EXPECT_TRUE(std::isnan(scores.dSsim));
}

TEST(Metrics, AWindowIsPlacedIntoTheFrameByItsPlaneOffsets) {
    // A 3 x 2 window whose position (i, j) holds the colour (10 i + 1, 10 j + 1, 7), with (1, 0)
    // not drawn (filled, say): its colour is placed all the same, only the mask tells.
    RgbPicture window = Flat(3, 2, 0, 0, 0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            At(window, i, j)[0] = static_cast<unsigned char>(10 * i + 1);
            At(window, i, j)[1] = static_cast<unsigned char>(10 * j + 1);
            At(window, i, j)[2] = 7;
        }
    const std::vector<unsigned char> drawn = {1, 0, 1, 1, 1, 1};
    struct Case {
        int nXOff, nYOff;
    };
    for (const Case& c : {Case{1, 2}, Case{-1, 3}, Case{4, -1}, Case{9, 0}}) {
        PlacedWindow placed;
        ASSERT_TRUE(PlaceWindow(window, &drawn, c.nXOff, c.nYOff, 5, 4, placed));
        ASSERT_EQ(placed.picture.nWidth, 5);
        ASSERT_EQ(placed.picture.nHeight, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const int i = x - c.nXOff, j = y - c.nYOff;
                const bool bIn = i >= 0 && i < 3 && j >= 0 && j < 2;
                const unsigned char* p = At(placed.picture, x, y);
                EXPECT_EQ(placed.drawn[y * 5 + x], bIn && drawn[j * 3 + i] ? 1 : 0)
                    << x << "," << y;
                EXPECT_EQ(p[0], bIn ? 10 * i + 1 : 0);
                EXPECT_EQ(p[1], bIn ? 10 * j + 1 : 0);
                EXPECT_EQ(p[2], bIn ? 7 : 0);
            }
    }
    PlacedWindow placed;
    ASSERT_TRUE(PlaceWindow(window, nullptr, 0, 0, 3, 2, placed));
    EXPECT_EQ(placed.picture.rgb, window.rgb) << "no mask: everything drawn";
    const std::vector<unsigned char> shortMask(5, 1);
    EXPECT_FALSE(PlaceWindow(window, &shortMask, 0, 0, 5, 4, placed));
    EXPECT_FALSE(PlaceWindow(window, nullptr, 0, 0, 0, 4, placed));
}

TEST(ErrorImage, TheMapShowsTheRmsErrorOfEachPositionOnAFixedScale) {
    const unsigned char a[3] = {10, 20, 30}, b[3] = {13, 24, 30}, c[3] = {18, 28, 38};
    EXPECT_DOUBLE_EQ(PositionError(a, b), std::sqrt(25.0 / 3.0));
    EXPECT_DOUBLE_EQ(PositionError(a, c), 8.0);

    unsigned char rgb[3];
    const unsigned char bottom[3] = {0x44, 0x01, 0x54}, top[3] = {0xFD, 0xE7, 0x25};
    for (double d : {0.0, -1.0, static_cast<double>(NAN)}) {
        HeatColour(d, rgb);
        EXPECT_TRUE(std::equal(rgb, rgb + 3, bottom)) << d;
    }
    for (double d : {1.0, 7.0}) {
        HeatColour(d, rgb);
        EXPECT_TRUE(std::equal(rgb, rgb + 3, top)) << d;
    }
    HeatColour(4.5 / 9.0, rgb); // half way between the stops #26828E and #1F9E89
    EXPECT_EQ(rgb[0], 0x23);
    EXPECT_EQ(rgb[1], 0x90);
    EXPECT_EQ(rgb[2], 0x8C);

    // A 40 x 5 picture off by 64 levels (the default top of the scale) at (3, 2) alone: that
    // position is the top colour, all others the bottom one, and the legend lies beneath.
    const RgbPicture reference = Flat(40, 5, 100, 100, 100);
    RgbPicture picture = reference;
    At(picture, 3, 2)[0] = At(picture, 3, 2)[1] = At(picture, 3, 2)[2] = 164;
    RgbPicture heat;
    ASSERT_TRUE(BuildErrorImage(picture, reference, ErrorImageOptions(), heat));
    ASSERT_EQ(heat.nWidth, 40);
    ASSERT_EQ(heat.nHeight, 5 + kErrorLegendRows);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 40; ++x) {
            const unsigned char* p = At(heat, x, y + kErrorLegendRows);
            EXPECT_TRUE(std::equal(p, p + 3, x == 3 && y == 2 ? top : bottom)) << x << "," << y;
        }
    // The legend: white, with the colour bar's ends in its upper part.
    EXPECT_EQ(At(heat, 0, 0)[0], 255);
    const int nBarRow = kErrorLegendRows - 1 - 16; // the bar takes rows 12 to 21 from its top
    EXPECT_TRUE(std::equal(At(heat, 8, nBarRow), At(heat, 8, nBarRow) + 3, bottom));
    EXPECT_TRUE(std::equal(At(heat, 31, nBarRow), At(heat, 31, nBarRow) + 3, top));

    ErrorImageOptions plain;
    plain.bLegend = false;
    ASSERT_TRUE(BuildErrorImage(picture, reference, plain, heat));
    EXPECT_EQ(heat.nHeight, 5);
    plain.dScaleMax = 0.0;
    EXPECT_FALSE(BuildErrorImage(picture, reference, plain, heat));
    EXPECT_FALSE(BuildErrorImage(picture, Flat(40, 4, 0, 0, 0), ErrorImageOptions(), heat));
}

} // namespace
