// The outputs of the synthesis path of morrow-warp (-o, --rgbd-out) and the report of what was
// synthesized and written.
#include "ToolText.h"
#include "WarpPrint.h"
#include "WarpTool.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/SafeFile.h"
#include "image/ViewImage.h"
#include "warp/WarpedRgbd.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The synthesized colours as an image the writers take, with the new camera.
void BuildOutputImage(const SynthOutcome& s, CViewImage& image) {
    // The writers get their own copy of the synthesized colour bytes, and the new camera is set on
    // the image so that what is written carries that camera.
    image.SetWidth(s.image.nWidth);
    image.SetHeight(s.image.nHeight);
    unsigned char* pColours = new unsigned char[s.image.rgb.size()];
    std::memcpy(pColours, s.image.rgb.data(), s.image.rgb.size());
    image.SetColours(pColours);
    image.SetCamera(s.cop, s.P);
}

// Only ASCII A to Z are lowered, e.g. "D.PFM" becomes "d.pfm"; every other byte is kept.
std::string Lowered(std::string str) {
    for (char& ch : str)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return str;
}

// The synthesized view as RGB-D, as --rgbd-out writes a seed warp: the colours, the depth along
// the new camera's axis (0 where nothing was drawn or filled, infinity for points at infinity) and
// the camera file of the window in the new camera's own frame. False with the one line naming the
// file and the fault.
bool WriteSynthRgbd(const WarpArgs& o, const SynthOutcome& s, const CViewImage& image,
                    std::string& strError) {
    std::string strDepth = o.strRgbdDepth;
    const std::string strCamera = SidecarPathOf(o.strRgbdOut);
    // Without --rgbd-depth, the depth path is the camera path with its last seven characters (the
    // length of ".camera") replaced by ".pfm", e.g. "view.camera" gives "view.pfm".
    if (strDepth.empty())
        strDepth = strCamera.substr(0, strCamera.size() - std::strlen(".camera")) + ".pfm";
    // The extension test is case-insensitive and needs a path longer than four characters: "a.EXR"
    // passes, while ".pfm" on its own yields an empty extension and is refused.
    const std::string strExtension =
        strDepth.size() > 4 ? Lowered(strDepth.substr(strDepth.size() - 4)) : "";
    if (strExtension != ".pfm" && strExtension != ".exr") {
        strError = strDepth + ": the depth of a warp is written as .pfm or .exr (floats: a 16-bit "
                              "PNG holds no infinity)";
        return false;
    }
    // The three names must differ pairwise; this is checked before anything is encoded.
    if (strCamera == strDepth || strCamera == o.strRgbdOut || strDepth == o.strRgbdOut) {
        strError = o.strRgbdOut + ": the colour, depth and camera files need names of their own";
        return false;
    }
    ViewFrame frame;
    std::string strFault;
    // The frame is computed from the window offsets in the synthesis report; its fault text is
    // reported under the camera file's name.
    if (!ComputeViewFrame(image, s.report.nXOff, s.report.nYOff, frame, &strFault)) {
        strError = strCamera + ": " + strFault;
        return false;
    }
    // The three files are formed in memory and written as one set: a fault on any of them leaves
    // all three targets as they were.
    std::vector<FileToWrite> files = {{o.strRgbdOut, {}, "imagefile"},
                                      {strDepth, {}, "depthfile"},
                                      {strCamera, {}, "camerafile"}};
    // Positions with a NaN depth are written as 0, while infinite depths pass through unchanged.
    std::vector<float> depth(s.image.depth.size());
    for (size_t i = 0; i < depth.size(); ++i)
        depth[i] = std::isnan(s.image.depth[i]) ? 0.0f : s.image.depth[i];
    // Encoding stops at the first failure. The file blamed is the colour file when its bytes
    // stayed empty, and the depth file otherwise; the text falls back to "the image has no pixels"
    // when no fault text was set.
    if (!EncodePng(image, files[0].bytes) ||
        !EncodeFloatMap(strDepth, image.GetWidth(), image.GetHeight(), depth, files[1].bytes,
                        &strFault)) {
        strError = (files[0].bytes.empty() ? o.strRgbdOut : strDepth) + ": " +
                   (strFault.empty() ? "the image has no pixels" : strFault);
        return false;
    }
    CameraSidecar sidecar;
    sidecar.intrinsics = frame.intrinsics;
    sidecar.strDepth = SidecarDepthName(strCamera, strDepth);
    // A block of lines starting with '#' comes before the sidecar text. It gives the centre
    // (frame.cop) and the right, up and forward axes (frame.axes[0] to [2]) in world coordinates,
    // each coordinate written with ExactNumber.
    std::string strText = "# a synthesized view in the frame of its camera; in the world of its "
                          "views the centre of\n# projection and the unit axes (right, up, "
                          "forward) are\n";
    const char* const pszNames[4] = {"centre", "right", "up", "forward"};
    for (int k = 0; k < 4; ++k) {
        const double* v = k == 0 ? frame.cop : frame.axes[k - 1];
        strText += std::string("#   ") + pszNames[k];
        for (int i = 0; i < 3; ++i)
            strText += " " + ExactNumber(v[i]);
        strText += "\n";
    }
    strText += CameraSidecarText(sidecar);
    files[2].bytes.assign(strText.begin(), strText.end());
    std::string strFailed;
    // The three buffers are written only now, as one set; strFailed names the file that could not
    // be written.
    if (!WriteFileSetSafely(files, &strFailed)) {
        strError = strFailed + ": cannot write the file";
        return false;
    }
    return true;
}

// The names become a JSON array, e.g. ["a", "b"]; an empty list gives "[]".
std::string ViewNamesJson(const std::vector<std::string>& names) {
    std::string str = "[";
    for (size_t i = 0; i < names.size(); ++i)
        str += (i ? ", " : "") + JsonString(names[i]);
    return str + "]";
}

// The JSON form is one PrintMoveLine call with no messages, followed by the synthesis members and
// the scores. The text form is a summary line, one "Wrote" line for each output given, then the
// score.
void PrintSynthResult(const WarpArgs& o, const WarpRun& run) {
    const SynthOutcome& s = *run.pSynth;
    const SynthReport& r = s.report;
    const EpipoleInfo& e = s.epipole;
    if (o.bJson) {
        // The synthesis window is never reported as cut, so bCut is false here.
        const MoveSummary summary = {e.nZone,  e.dW,      e.nEx,   e.nEy,   e.bDegenerate,
                                     r.nWidth, r.nHeight, r.nXOff, r.nYOff, false};
        const std::string strMore =
            ", \"raster\": \"synth\", \"views\": " + ViewNamesJson(run.viewNames) +
            ", \"holes\": " + std::to_string(r.nHoles) +
            ", \"bridge_only\": " + std::to_string(r.nBridgeOnly) +
            ", \"filled\": " + (r.bFilled ? "true" : "false") + ScoreJsonMembers(run.pScore.get());
        PrintMoveLine(summary, {}, true, strMore);
        return;
    }
    std::string strNames;
    for (const std::string& strName : run.viewNames)
        strNames += (strNames.empty() ? "" : ", ") + strName;
    // The plural "s" is dropped when there is exactly one view name.
    std::printf("Synthesized from %zu view%s (%s): %d x %d, window from (%d, %d); %ld positions "
                "no view saw, %ld covered only by bridges over depth edges, %s\n",
                run.viewNames.size(), run.viewNames.size() == 1 ? "" : "s", strNames.c_str(),
                r.nWidth, r.nHeight, r.nXOff, r.nYOff, r.nHoles, r.nBridgeOnly,
                r.bFilled ? "filled" : "left black");
    if (!o.strOut.empty())
        std::printf("Wrote %s: %d x %d, window from (%d, %d)\n", o.strOut.c_str(), r.nWidth,
                    r.nHeight, r.nXOff, r.nYOff);
    if (!o.strRgbdOut.empty())
        std::printf("Wrote %s as RGB-D: %d x %d, window from (%d, %d)\n", o.strRgbdOut.c_str(),
                    r.nWidth, r.nHeight, r.nXOff, r.nYOff);
    PrintScore(o.strReference, run.pScore.get());
}

} // namespace

// -o is written before --rgbd-out, and a failed -o stops before the RGB-D files are attempted. The
// result is printed only after both writes succeed. Returning loadStatus lets a partly read source
// still end the run with BadInput.
EExit WriteSynthOutputs(const WarpArgs& o, const WarpRun& run) {
    const SynthOutcome& s = *run.pSynth;
    CViewImage image;
    BuildOutputImage(s, image);
    if (!o.strOut.empty() && !WriteImageFile(image, o.strOut.c_str())) {
        std::fprintf(stderr, "morrow-warp: %s: cannot write the image\n", o.strOut.c_str());
        return EExit::CannotWrite;
    }
    if (!o.strRgbdOut.empty()) {
        std::string strError;
        if (!WriteSynthRgbd(o, s, image, strError)) {
            std::fprintf(stderr, "morrow-warp: %s\n", strError.c_str());
            return EExit::CannotWrite;
        }
    }
    PrintSynthResult(o, run);
    return run.loadStatus;
}
