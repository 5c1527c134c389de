// The score of morrow-warp's result against the image a camera captured at the new pose
// (--reference), and the error image (--error-image).
#include "ToolText.h"
#include "WarpTool.h"
#include "image/ImageFiles.h"
#include "image/ViewImage.h"
#include "synth/CapturedPicture.h"
#include "synth/ErrorImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The drawn window of either raster as a picture and which of its positions were drawn: the
// synthesis drew where a view saw a surface (not where it filled), the seed raster where a
// triangle wrote.
void DrawnWindow(const WarpRun& run, RgbPicture& window, std::vector<unsigned char>& drawn,
                 int* pnXOff, int* pnYOff) {
    // When the synthesis ran, its raster is scored; only otherwise is the seed warp in run.pWarped
    // read.
    if (run.pSynth) {
        const SynthImage& image = run.pSynth->image;
        window.nWidth = image.nWidth;
        window.nHeight = image.nHeight;
        window.rgb = image.rgb;
        // A position counts as drawn only when its view index is below SynthImage::kBridge, so
        // positions that only a bridge or the fill reached count as not drawn.
        drawn.resize(image.view.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            drawn[i] = image.view[i] < SynthImage::kBridge ? 1 : 0;
        *pnXOff = run.pSynth->report.nXOff;
        *pnYOff = run.pSynth->report.nYOff;
        return;
    }
    // ScoreWarpOutput runs only with --reference, and RunWarpMove then builds the seed warp with
    // EWarpGrid::Samples, so GetSamples holds the colour doubles that carry NaN at undrawn
    // positions.
    const CViewImage& warped = *run.pWarped;
    window.nWidth = warped.GetWidth();
    window.nHeight = warped.GetHeight();
    // The product is taken in size_t so that a large window's width times height does not overflow
    // int.
    const size_t nCount = static_cast<size_t>(window.nWidth) * window.nHeight;
    window.rgb.resize(nCount * 3);
    drawn.resize(nCount);
    const PixelSample* pSamples = warped.GetSamples();
    for (size_t i = 0; i < nCount; ++i) {
        const PixelSample& s = pSamples[i];
        // A NaN red channel marks a position no triangle wrote; its three bytes are still filled
        // from ColourToByte.
        drawn[i] = std::isnan(s.red) ? 0 : 1;
        window.rgb[i * 3] = ColourToByte(s.red);
        window.rgb[i * 3 + 1] = ColourToByte(s.green);
        window.rgb[i * 3 + 2] = ColourToByte(s.blue);
    }
    *pnXOff = warped.GetWarpReport().nXOff;
    *pnYOff = warped.GetWarpReport().nYOff;
}

// The error image is handed to the image writers as a CViewImage that gets its own copy of the
// heat bytes.
bool WriteErrorImage(const std::string& strPath, const RgbPicture& heat) {
    CViewImage image;
    image.SetWidth(heat.nWidth);
    image.SetHeight(heat.nHeight);
    unsigned char* pColours = new unsigned char[heat.rgb.size()];
    std::memcpy(pColours, heat.rgb.data(), heat.rgb.size());
    image.SetColours(pColours);
    return WriteImageFile(image, strPath.c_str());
}

// NaN gives "none" and an infinity gives "inf dB"; any other value keeps three decimals, e.g.
// 27.12345 gives "27.123 dB".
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

// The score is kept in a local pointer and moved into run.pScore only after every step has
// succeeded, so any failing step leaves run.pScore empty and PrintScore and ScoreJsonMembers then
// print nothing.
EExit ScoreWarpOutput(const WarpArgs& o, WarpRun& run) {
    if (o.strReference.empty())
        return EExit::Ok;
    const CViewImage& first = *run.pSource;
    RgbPicture reference;
    std::string strError;
    // The reference is read at the first view's size; a file that cannot be read, or is not that
    // size, ends the tool with BadInput.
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
    // ScorePicture runs only when the placement succeeded, and both failures print the same
    // message.
    if (!PlaceWindow(window, &drawn, nXOff, nYOff, reference.nWidth, reference.nHeight, placed) ||
        !ScorePicture(placed.picture, placed.drawn, reference, pScore->scores)) {
        std::fprintf(stderr, "morrow-warp: %s: the result cannot be placed into it\n",
                     o.strReference.c_str());
        return EExit::BadInput;
    }
    if (!o.strErrorImage.empty()) {
        RgbPicture heat;
        // The error image compares the placed picture with the reference using default options; a
        // failure to build it and a failure to write it both give CannotWrite.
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

// Each member starts with ", " so the result can be appended inside an existing JSON object;
// without a score it is empty, so callers can append it in every case.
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
    // The SSIM text keeps this default when dSsim is NaN, and is otherwise printed with four
    // decimals.
    char szSsim[32] = "none (a side under 11)";
    if (!std::isnan(s.dSsim))
        std::snprintf(szSsim, sizeof szSsim, "%.4f", s.dSsim);
    // Coverage is a fraction printed as a percentage, e.g. 0.8734 prints as 87.34 %.
    std::printf("Against %s (%d x %d): PSNR %s over the whole image, %s over the %.2f %% of it "
                "drawn; SSIM %s\n",
                strReference.c_str(), pScore->nFrameWidth, pScore->nFrameHeight,
                Decibels(s.dPsnr).c_str(), Decibels(s.dPsnrDrawn).c_str(), 100.0 * s.dCoverage,
                szSsim);
}
