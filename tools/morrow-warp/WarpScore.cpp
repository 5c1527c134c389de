// The score of morrow-warp's result against the image a camera captured at the new pose
// (--reference), and the error image (--error-image).
#include "ToolText.h"
#include "WarpTool.h"
#include "image/ImageCodec.h"
#include "image/ImageFiles.h"
#include "image/ViewImage.h"
#include "synth/ErrorImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns rows that run top first (as files hold them) into grid order, row 0 the bottom row.
void FlipRows(RgbPicture& picture) {
    const size_t nRow = static_cast<size_t>(picture.nWidth) * 3;
    for (int y = 0; y < picture.nHeight / 2; ++y)
        std::swap_ranges(picture.rgb.begin() + y * nRow, picture.rgb.begin() + (y + 1) * nRow,
                         picture.rgb.begin() + (picture.nHeight - 1 - y) * nRow);
}

// The samples of an 8 or 16-bit image (1 to 4 channels), rows top first, 8-bit values times 257,
// after its size was checked against nWidth x nHeight from the header alone. False with the
// fault (without the file's name).
bool ReadImageSamples(const std::string& strPath, int nWidth, int nHeight, int* pnChannels,
                      bool* pbSixteen, std::vector<std::uint16_t>& samples, std::string& strFault) {
    std::unique_ptr<CImageReader> pReader = OpenImageFile(strPath, strFault);
    if (!pReader)
        return false;
    const ImageHeader& header = pReader->Header();
    if (header.nWidth != nWidth || header.nHeight != nHeight) {
        strFault = std::to_string(header.nWidth) + " x " + std::to_string(header.nHeight) +
                   ", but the captured image of the new camera must be the first view's size, " +
                   std::to_string(nWidth) + " x " + std::to_string(nHeight);
        return false;
    }
    if ((header.eType != SampleType::UInt8 && header.eType != SampleType::UInt16) ||
        header.nChannels < 1 || header.nChannels > 4) {
        strFault = std::string("a captured image of ") + SampleTypeName(header.eType) +
                   " samples; 8 or 16-bit integers, grey or RGB, are compared";
        return false;
    }
    *pnChannels = header.nChannels;
    *pbSixteen = header.eType == SampleType::UInt16;
    samples.resize(static_cast<size_t>(nWidth) * nHeight * header.nChannels);
    return pReader->Decode(SampleType::UInt16, samples.data(), strFault);
}

// The captured image: 8 or 16 bits, grey or RGB (an alpha channel is ignored; 16-bit values
// are rounded onto 0..255 by dividing by 257), of exactly nWidth x nHeight, which is checked from
// the header before anything is decoded. False with the one line naming the file and the fault.
bool ReadCapturedPicture(const std::string& strPath, int nWidth, int nHeight, RgbPicture& picture,
                         std::string& strError) {
    int nChannels = 0;
    bool bSixteen = false;
    std::vector<std::uint16_t> samples;
    std::string strFault;
    if (!ReadImageSamples(strPath, nWidth, nHeight, &nChannels, &bSixteen, samples, strFault)) {
        strError = strPath + ": " + strFault;
        return false;
    }
    const size_t nCount = static_cast<size_t>(nWidth) * nHeight;
    picture.nWidth = nWidth;
    picture.nHeight = nHeight;
    picture.rgb.resize(nCount * 3);
    for (size_t i = 0; i < nCount; ++i)
        for (int c = 0; c < 3; ++c) {
            // Grey (with or without alpha) gives all three channels; 8-bit samples arrive times
            // 257.
            const std::uint16_t v = samples[i * nChannels + (nChannels < 3 ? 0 : c)];
            picture.rgb[i * 3 + c] =
                static_cast<unsigned char>(bSixteen ? (v + 128u) / 257u : v / 257u);
        }
    FlipRows(picture);
    return true;
}

// The drawn window of either raster as a picture and which of its positions were drawn: the
// synthesis drew where a view saw a surface (not where it filled), the seed raster where a
// triangle wrote.
void DrawnWindow(const WarpRun& run, RgbPicture& window, std::vector<unsigned char>& drawn,
                 int* pnXOff, int* pnYOff) {
    if (run.pSynth) {
        const SynthImage& image = run.pSynth->image;
        window.nWidth = image.nWidth;
        window.nHeight = image.nHeight;
        window.rgb = image.rgb;
        drawn.resize(image.view.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            drawn[i] = image.view[i] < SynthImage::kBridge ? 1 : 0;
        *pnXOff = run.pSynth->report.nXOff;
        *pnYOff = run.pSynth->report.nYOff;
        return;
    }
    const CViewImage& warped = *run.pWarped;
    window.nWidth = warped.GetWidth();
    window.nHeight = warped.GetHeight();
    const size_t nCount = static_cast<size_t>(window.nWidth) * window.nHeight;
    window.rgb.resize(nCount * 3);
    drawn.resize(nCount);
    const PixelSample* pSamples = warped.GetSamples();
    for (size_t i = 0; i < nCount; ++i) {
        const PixelSample& s = pSamples[i];
        drawn[i] = std::isnan(s.red) ? 0 : 1;
        window.rgb[i * 3] = ColourToByte(s.red);
        window.rgb[i * 3 + 1] = ColourToByte(s.green);
        window.rgb[i * 3 + 2] = ColourToByte(s.blue);
    }
    *pnXOff = warped.GetWarpReport().nXOff;
    *pnYOff = warped.GetWarpReport().nYOff;
}

bool WriteErrorImage(const std::string& strPath, const RgbPicture& heat) {
    CViewImage image;
    image.SetWidth(heat.nWidth);
    image.SetHeight(heat.nHeight);
    unsigned char* pColours = new unsigned char[heat.rgb.size()];
    std::memcpy(pColours, heat.rgb.data(), heat.rgb.size());
    image.SetColours(pColours);
    return WriteImageFile(image, strPath.c_str());
}

std::string Decibels(double dValue) {
    char sz[32];
    if (std::isnan(dValue))
        return "none";
    if (std::isinf(dValue))
        return "inf dB";
    std::snprintf(sz, sizeof sz, "%.3f dB", dValue);
    return sz;
}

} // namespace

EExit ScoreWarpOutput(const WarpArgs& o, WarpRun& run) {
    if (o.strReference.empty())
        return EExit::Ok;
    const CViewImage& first = *run.pSource;
    RgbPicture reference;
    std::string strError;
    if (!ReadCapturedPicture(o.strReference, first.GetWidth(), first.GetHeight(), reference,
                             strError)) {
        std::fprintf(stderr, "morrow-warp: %s\n", strError.c_str());
        return EExit::BadInput;
    }
    RgbPicture window;
    std::vector<unsigned char> drawn;
    int nXOff = 0, nYOff = 0;
    DrawnWindow(run, window, drawn, &nXOff, &nYOff);
    PlacedWindow placed;
    auto pScore = std::make_unique<WarpScore>();
    pScore->nFrameWidth = reference.nWidth;
    pScore->nFrameHeight = reference.nHeight;
    if (!PlaceWindow(window, &drawn, nXOff, nYOff, reference.nWidth, reference.nHeight, placed) ||
        !ScorePicture(placed.picture, placed.drawn, reference, pScore->scores)) {
        std::fprintf(stderr, "morrow-warp: %s: the result cannot be placed into it\n",
                     o.strReference.c_str());
        return EExit::BadInput;
    }
    if (!o.strErrorImage.empty()) {
        RgbPicture heat;
        if (!BuildErrorImage(placed.picture, reference, ErrorImageOptions(), heat) ||
            !WriteErrorImage(o.strErrorImage, heat)) {
            std::fprintf(stderr, "morrow-warp: %s: cannot write the error image\n",
                         o.strErrorImage.c_str());
            return EExit::CannotWrite;
        }
    }
    run.pScore = std::move(pScore);
    return EExit::Ok;
}

std::string ScoreJsonMembers(const WarpScore* pScore) {
    if (!pScore)
        return std::string();
    const QualityScores& s = pScore->scores;
    return ", \"psnr\": " + FormatNumber(s.dPsnr, true) +
           ", \"psnr_drawn\": " + FormatNumber(s.dPsnrDrawn, true) +
           ", \"ssim\": " + FormatNumber(s.dSsim, true) +
           ", \"coverage\": " + FormatNumber(s.dCoverage, true) +
           ", \"mse\": " + FormatNumber(s.dMse, true) +
           ", \"mse_drawn\": " + FormatNumber(s.dMseDrawn, true) +
           ", \"drawn\": " + std::to_string(s.nDrawn) +
           ", \"positions\": " + std::to_string(s.nPositions);
}

void PrintScore(const std::string& strReference, const WarpScore* pScore) {
    if (!pScore)
        return;
    const QualityScores& s = pScore->scores;
    char szSsim[32] = "none (a side under 11)";
    if (!std::isnan(s.dSsim))
        std::snprintf(szSsim, sizeof szSsim, "%.4f", s.dSsim);
    std::printf("Against %s (%d x %d): PSNR %s over the whole image, %s over the %.2f %% of it "
                "drawn; SSIM %s\n",
                strReference.c_str(), pScore->nFrameWidth, pScore->nFrameHeight,
                Decibels(s.dPsnr).c_str(), Decibels(s.dPsnrDrawn).c_str(), 100.0 * s.dCoverage,
                szSsim);
}
