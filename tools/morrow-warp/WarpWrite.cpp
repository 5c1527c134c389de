// The outputs of morrow-warp (-o and --rgbd-out) and the report of what was written.
#include "ToolOutput.h"
#include "ToolText.h"
#include "WarpPrint.h"
#include "WarpTool.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"
#include "warp/WarpedRgbd.h"

#include <cstdio>
#include <string>

namespace {

std::string MessagesJson(const std::vector<WarpReport::Message>& messages) {
    std::string str = "[";
    for (size_t i = 0; i < messages.size(); ++i)
        str += (i ? ", " : "") + std::string("{\"text\": ") + JsonString(messages[i].strText) +
               ", \"count\": " + std::to_string(messages[i].nCount) + "}";
    return str + "]";
}

// Prints one "Wrote" line for each output path that was given, so an empty -o or --rgbd-out path
// prints nothing for it. The size and window offset come from the warped image and its warp
// report. The depth counts are read only for the RGB-D line, where WriteWarpedRgbd has filled
// them.
void PrintWritten(const WarpArgs& o, const CViewImage& warped, const WarpedDepthReport& depth) {
    const WarpReport& report = warped.GetWarpReport();
    if (!o.strOut.empty())
        std::printf("Wrote %s: %d x %d, window from (%d, %d)\n", o.strOut.c_str(),
                    warped.GetWidth(), warped.GetHeight(), report.nXOff, report.nYOff);
    if (!o.strRgbdOut.empty())
        std::printf("Wrote %s as RGB-D: %d x %d, window from (%d, %d), depth known at "
                    "%ld positions (%ld at infinity, %ld from a vertex)\n",
                    o.strRgbdOut.c_str(), warped.GetWidth(), warped.GetHeight(), report.nXOff,
                    report.nYOff, depth.nKnown, depth.nAtInfinity, depth.nVertexDepth);
}

// The report of a move that was drawn and written.
void PrintMoveResult(const WarpArgs& o, const CViewImage& warped, const WarpedDepthReport& depth) {
    const WarpReport& report = warped.GetWarpReport();
    // The values are listed in the member order of MoveSummary, because this aggregate
    // initialisation matches them by position.
    const MoveSummary summary = {
        report.nZone,      report.dW,          report.nEx,   report.nEy,   report.bDegenerate,
        warped.GetWidth(), warped.GetHeight(), report.nXOff, report.nYOff, report.bCut};
    PrintMoveLine(summary, report.messages, o.bJson);
    // In JSON mode stdout gets only the single JSON line from PrintMoveLine, so the "Wrote" lines
    // and the stderr message counts are left out.
    if (!o.bJson) {
        PrintWritten(o, warped, depth);
        PrintMessageCounts(report.messages);
    }
}

} // namespace

// The JSON form carries the size, offsets, cut flag and messages. The text form stops at zone, W,
// X and Y, and PrintWritten and PrintMessageCounts add the rest.
void PrintMoveLine(const MoveSummary& s, const std::vector<WarpReport::Message>& messages,
                   bool bJson) {
    if (bJson)
        std::printf("{\"zone\": %d, \"w\": %s, \"ex\": %d, \"ey\": %d, \"degenerate\": %s, "
                    "\"width\": %d, \"height\": %d, \"xoff\": %d, \"yoff\": %d, "
                    "\"cut\": %s, \"messages\": %s}\n",
                    s.nZone, FormatNumber(s.dW, true).c_str(), s.nEx, s.nEy,
                    s.bDegenerate ? "true" : "false", s.nWidth, s.nHeight, s.nXOff, s.nYOff,
                    s.bCut ? "true" : "false", MessagesJson(messages).c_str());
    else
        std::printf("Zone: %d  W Value: %s  X Value: %d  Y Value: %d%s\n", s.nZone,
                    FormatNumber(s.dW, false).c_str(), s.nEx, s.nEy,
                    s.bDegenerate ? "  (W is 0: epipole at infinity)" : "");
}

// Writes to stderr, which keeps stdout for the report. The word takes an "s" for every count but
// 1, so a count of 0 reads "0 times".
void PrintMessageCounts(const std::vector<WarpReport::Message>& messages) {
    for (const WarpReport::Message& message : messages)
        std::fprintf(stderr, "morrow-warp: message \"%s\" shown once, occurred %lld time%s\n",
                     message.strText.c_str(), static_cast<long long>(message.nCount),
                     message.nCount == 1 ? "" : "s");
}

// Lists every path that a write would touch and checks them against the run's inputs before
// anything is written. The list always starts with o.strOut, even when it is empty.
EExit CheckWarpOutputs(const WarpArgs& o, const WarpRun& run) {
    std::vector<std::string> outputs = {o.strOut};
    if (!o.strRgbdOut.empty()) {
        // The set --rgbd-out writes: the colours, the depth map (by default beside them as
        // .pfm) and the camera file.
        const std::string strCamera = SidecarPathOf(o.strRgbdOut);
        // Unless --rgbd-depth is given, the depth path drops the last seven characters of the
        // camera sidecar path and appends ".pfm".
        const std::string strDepth = o.strRgbdDepth.empty()
                                         ? strCamera.substr(0, strCamera.size() - 7) + ".pfm"
                                         : o.strRgbdDepth;
        outputs.insert(outputs.end(), {o.strRgbdOut, strDepth, strCamera});
    }
    std::string strProblem;
    // On failure strProblem holds the reason and BadArguments is returned, so the caller writes
    // nothing.
    if (CheckOutputsApart(outputs, run.inputs, &strProblem))
        return EExit::Ok;
    std::fprintf(stderr, "morrow-warp: %s (nothing was written)\n", strProblem.c_str());
    return EExit::BadArguments;
}

EExit WriteWarpOutputs(const WarpArgs& o, const WarpRun& run) {
    const CViewImage* pWarped = run.pWarped.get();
    // When there is no warped image, the loaded source is written to -o unchanged.
    const CViewImage& output = pWarped ? *pWarped : *run.pSource;
    if (!o.strOut.empty() && !WriteImageFile(output, o.strOut.c_str())) {
        // The counts are printed before the error, so the warnings of the warp still appear when
        // the write fails.
        if (pWarped)
            PrintMessageCounts(pWarped->GetWarpReport().messages);
        std::fprintf(stderr, "morrow-warp: %s: cannot write the image\n", o.strOut.c_str());
        return EExit::CannotWrite;
    }
    // Stays default-constructed when no RGB-D set is written, because the depth counts are only
    // printed alongside --rgbd-out.
    WarpedDepthReport depth;
    // An RGB-D set is written only from a warped image; with no warped image, --rgbd-out is
    // skipped.
    if (pWarped && !o.strRgbdOut.empty()) {
        std::string strError;
        if (!WriteWarpedRgbd(*pWarped, *run.pSource, o.strRgbdOut, o.strRgbdDepth, &strError,
                             &depth)) {
            PrintMessageCounts(pWarped->GetWarpReport().messages);
            std::fprintf(stderr, "morrow-warp: %s\n", strError.c_str());
            return EExit::CannotWrite;
        }
    }
    if (pWarped)
        PrintMoveResult(o, *pWarped, depth);
    else if (o.bJson)
        std::printf("{\"width\": %d, \"height\": %d, \"messages\": []}\n", output.GetWidth(),
                    output.GetHeight());
    else
        std::printf("Wrote %s: %d x %d\n", o.strOut.c_str(), output.GetWidth(), output.GetHeight());
    // Returns the status from loading instead of Ok, so a load result that was not Ok is still
    // passed on after a successful write.
    return run.loadStatus;
}
