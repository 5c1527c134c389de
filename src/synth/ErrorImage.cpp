#include "synth/ErrorImage.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kStops = 10;
constexpr unsigned char kHeatStops[kStops][3] = {
    {0x44, 0x01, 0x54}, {0x48, 0x28, 0x78}, {0x3E, 0x4A, 0x89}, {0x31, 0x68, 0x8E},
    {0x26, 0x82, 0x8E}, {0x1F, 0x9E, 0x89}, {0x35, 0xB7, 0x79}, {0x6D, 0xCD, 0x59},
    {0xB4, 0xDE, 0x2C}, {0xFD, 0xE7, 0x25},
};

// A 5 x 7 font for the legend's caption and numbers: one byte a row, top row first, bit 4 the
// left column.
struct Glyph {
    char ch;
    unsigned char rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
};
constexpr int kGlyphAdvance = 6;

// The legend's layout, in rows from its top: the caption, the colour bar, the ticks, the labels.
constexpr int kCaptionTop = 3, kBarTop = 12, kBarRows = 10, kTickRows = 3, kLabelTop = 27,
              kGlyphRows = 7;
constexpr const char* kCaption = "RMS error (levels)";
constexpr int kMargin = 8;

// Drawing into the picture by rows counted from the top of the picture, as one reads it.
class CCanvas {
public:
    explicit CCanvas(RgbPicture& picture) : m_Picture(picture) {}
    void Set(int x, int nRowFromTop, const unsigned char rgb[3]) {
        if (x < 0 || x >= m_Picture.nWidth || nRowFromTop < 0 || nRowFromTop >= m_Picture.nHeight)
            return;
        const size_t n =
            (static_cast<size_t>(m_Picture.nHeight - 1 - nRowFromTop) * m_Picture.nWidth + x) * 3;
        for (int c = 0; c < 3; ++c)
            m_Picture.rgb[n + c] = rgb[c];
    }
    // Draws text with its left edge at x and its top row at nRowFromTop; unknown characters
    // leave a blank.
    void Text(const std::string& str, int x, int nRowFromTop, const unsigned char rgb[3]) {
        for (size_t i = 0; i < str.size(); ++i)
            for (const Glyph& glyph : kGlyphs)
                if (glyph.ch == str[i])
                    for (int r = 0; r < kGlyphRows; ++r)
                        for (int c = 0; c < 5; ++c)
                            if (glyph.rows[r] & (0x10 >> c))
                                Set(x + static_cast<int>(i) * kGlyphAdvance + c, nRowFromTop + r,
                                    rgb);
    }

private:
    RgbPicture& m_Picture;
};

int TextWidth(const std::string& str) {
    return str.empty() ? 0 : static_cast<int>(str.size()) * kGlyphAdvance - 1;
}

std::string ScaleLabel(double dValue) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", dValue);
    return sz;
}

// The legend in the bottom kErrorLegendRows rows of heat: white, a caption (where it fits), a
// colour bar across the width (kMargin positions in from each side), ticks at the quarters and
// their values beneath.
void DrawLegend(RgbPicture& heat, double dScaleMax) {
    CCanvas canvas(heat);
    const unsigned char white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    const int nTop = heat.nHeight - kErrorLegendRows;
    for (int r = 0; r < kErrorLegendRows; ++r)
        for (int x = 0; x < heat.nWidth; ++x)
            canvas.Set(x, nTop + r, white);
    const int nCaptionWidth = TextWidth(kCaption);
    if (nCaptionWidth + 2 <= heat.nWidth)
        canvas.Text(kCaption, (heat.nWidth - nCaptionWidth) / 2, nTop + kCaptionTop, black);
    const int nBarWidth = heat.nWidth - 2 * kMargin;
    for (int x = 0; x < nBarWidth; ++x) {
        unsigned char rgb[3];
        HeatColour(static_cast<double>(x) / (nBarWidth - 1), rgb);
        for (int r = 0; r < kBarRows; ++r)
            canvas.Set(kMargin + x, nTop + kBarTop + r, rgb);
    }
    // Labels from the right end back (the last one kept inside the picture), each drawn only
    // when it keeps clear of the one to its right and of the picture's left edge.
    int nRightLimit = heat.nWidth;
    for (int q = 4; q >= 0; --q) {
        const int nX = kMargin + (nBarWidth - 1) * q / 4;
        for (int r = 0; r < kTickRows; ++r)
            canvas.Set(nX, nTop + kBarTop + kBarRows + r, black);
        const std::string strLabel = ScaleLabel(dScaleMax * q / 4.0) + (q == 4 ? "+" : "");
        const int nWidth = TextWidth(strLabel);
        int nLeft = nX - nWidth / 2;
        if (nLeft + nWidth > heat.nWidth - 1)
            nLeft = heat.nWidth - 1 - nWidth;
        if (nLeft < 1 || (q < 4 && nLeft + nWidth + 3 > nRightLimit))
            continue;
        canvas.Text(strLabel, nLeft, nTop + kLabelTop, black);
        nRightLimit = nLeft;
    }
}

} // namespace

double PositionError(const unsigned char* pA, const unsigned char* pB) {
    int nSum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = static_cast<int>(pA[c]) - pB[c];
        nSum += d * d;
    }
    return std::sqrt(nSum / 3.0);
}

void HeatColour(double dFraction, unsigned char rgb[3]) {
    if (!(dFraction > 0.0))
        dFraction = 0.0;
    if (dFraction > 1.0)
        dFraction = 1.0;
    const double dAt = dFraction * (kStops - 1);
    const int nLow = dAt >= kStops - 1 ? kStops - 2 : static_cast<int>(dAt);
    const double dT = dAt - nLow;
    for (int c = 0; c < 3; ++c) {
        const double dValue =
            kHeatStops[nLow][c] + dT * (kHeatStops[nLow + 1][c] - kHeatStops[nLow][c]);
        rgb[c] = static_cast<unsigned char>(std::lround(dValue));
    }
}

bool BuildErrorImage(const RgbPicture& picture, const RgbPicture& reference,
                     const ErrorImageOptions& options, RgbPicture& heat) {
    const size_t nPositions = static_cast<size_t>(picture.nWidth) * picture.nHeight;
    if (picture.nWidth < 1 || picture.nHeight < 1 || picture.nWidth != reference.nWidth ||
        picture.nHeight != reference.nHeight || picture.rgb.size() != nPositions * 3 ||
        reference.rgb.size() != nPositions * 3 || !(options.dScaleMax > 0.0) ||
        !std::isfinite(options.dScaleMax))
        return false;
    const bool bLegend = options.bLegend && picture.nWidth >= kErrorLegendMinWidth;
    const int nLegendRows = bLegend ? kErrorLegendRows : 0;
    RgbPicture out;
    out.nWidth = picture.nWidth;
    out.nHeight = picture.nHeight + nLegendRows;
    out.rgb.assign(static_cast<size_t>(out.nWidth) * out.nHeight * 3, 0);
    // The map sits above the legend: grid row y of the pictures is row y + nLegendRows.
    unsigned char* pMap = out.rgb.data() + static_cast<size_t>(nLegendRows) * out.nWidth * 3;
    for (size_t i = 0; i < nPositions; ++i)
        HeatColour(PositionError(&picture.rgb[i * 3], &reference.rgb[i * 3]) / options.dScaleMax,
                   pMap + i * 3);
    if (bLegend)
        DrawLegend(out, options.dScaleMax);
    heat = std::move(out);
    return true;
}
