// The rendering of a camera: the seed warp of one view or the synthesis of all, inside a quiet
// message scope whose counts become the report's messages.
#include "Render.h"

#include "framework/Services.h"
#include "warp/WarpedImage.h"
#include "warp/WarpedRgbd.h"

#include <cmath>
#include <limits>

namespace {

// Appends each entry the quiet scope collected, with its text and repeat count, after any messages
// already in the report. Both callers call it as the last step inside the braced block, while the
// scope still exists.
void TakeMessages(const CReportScope& scope, std::vector<WarpReport::Message>& messages) {
    for (const CReportScope::Entry& entry : scope.GetEntries())
        messages.push_back({entry.strText, entry.nCount});
}

// Returns the first collected message that starts with the too-costly sentence, so the error keeps
// the warp's own wording and details. rfind at position 0 is a starts-with test. With no such
// message, the bare sentence is used.
std::string TooCostlyText(const std::vector<WarpReport::Message>& messages) {
    for (const WarpReport::Message& message : messages)
        if (message.strText.rfind("The move is too costly", 0) == 0)
            return message.strText;
    return "The move is too costly to render";
}

// Warps the single view into the target camera's plane with colours only. On success the grid, its
// size and its offsets in the plane are written to out.
ERenderFault RenderSeed(const PySource& source, const PyCamera& cam, PyRendering& out,
                        std::string& strError) {
    // The seed warp takes exactly one view, so a source of two or more views is rejected and the
    // caller is pointed to the synthesis raster.
    if (source.views.size() != 1) {
        strError = "the seed raster warps one view; this source has " +
                   std::to_string(source.views.size()) + " (render with raster=\"synth\")";
        return ERenderFault::BadInput;
    }
    const CViewImage& view = *source.views[0];
    std::shared_ptr<CViewImage> pWarped;
    {
        // While the scope lives, messages raised by the warp are collected rather than shown. The
        // braces end it right after TakeMessages has read it.
        CQuietScope quiet;
        // A given window is passed through as it is; without one, the warp chooses its own extent
        // and reports it back as offsets.
        if (cam.bWindow)
            pWarped =
                std::make_shared<CWarpedImage>(cam.cop, cam.P, view, cam.window[0], cam.window[1],
                                               cam.window[2], cam.window[3], EWarpGrid::Colours);
        else
            pWarped = std::make_shared<CWarpedImage>(cam.cop, cam.P, view, EWarpGrid::Colours);
        TakeMessages(quiet, out.messages);
    }
    const WarpReport& report = pWarped->GetWarpReport();
    // Cost is checked before emptiness, so a move refused as too costly reports that reason rather
    // than the generic one below.
    if (report.bTooCostly) {
        strError = TooCostlyText(out.messages);
        return ERenderFault::TooCostly;
    }
    // No colour grid, or a width or height below 1, means nothing usable was drawn. The first
    // collected message is then the most specific explanation, and "nothing was drawn" is used
    // only when none was collected.
    if (!pWarped->GetColours() || pWarped->GetWidth() < 1 || pWarped->GetHeight() < 1) {
        strError =
            out.messages.empty() ? std::string("nothing was drawn") : out.messages.front().strText;
        return ERenderFault::BadInput;
    }
    out.nXOff = report.nXOff;
    out.nYOff = report.nYOff;
    out.nWidth = pWarped->GetWidth();
    out.nHeight = pWarped->GetHeight();
    out.bCut = report.bCut;
    // The rendering shares ownership of the warped image, because Colours and FormDepth read it
    // after this call returns.
    out.pWarped = pWarped;
    return ERenderFault::None;
}

// Combines every view of the source into one image in the target camera's plane, using a window
// that is given, computed from the views, or cut from the first view.
ERenderFault RenderSynth(const PySource& source, const PyCamera& cam,
                         const PyRenderOptions& options, PyRendering& out, std::string& strError) {
    // Raw pointers are enough here because the source's shared pointers keep the views alive for
    // the whole call.
    std::vector<const CViewImage*> views;
    for (const std::shared_ptr<const CViewImage>& pView : source.views)
        views.push_back(pView.get());
    // The window is copied so that a computed window can be written into it without changing the
    // camera.
    int window[4] = {cam.window[0], cam.window[1], cam.window[2], cam.window[3]};
    SynthOptions synth;
    synth.bFillHoles = options.bFillHoles;
    synth.nThreads = options.nThreads;
    auto pImage = std::make_shared<SynthImage>();
    {
        CQuietScope quiet;
        // As morrow-warp sizes it: the union of the views' windows; the first view's window
        // (cut as the seed warp cuts it) when no view has one or the union is larger than a
        // window may be.
        if (!cam.bWindow &&
            !(ComputeSynthWindow(views, cam.cop, cam.P, &window[0], &window[1], &window[2],
                                 &window[3]) &&
              window[2] <= CViewImage::kMaxWindowSide && window[3] <= CViewImage::kMaxWindowSide &&
              static_cast<long>(window[2]) * window[3] <= CViewImage::kMaxWindowArea))
            out.bCut = ComputeMoveWindow(*views[0], cam.cop, cam.P, &window[0], &window[1],
                                         &window[2], &window[3]);
        // The union is rejected, and the first view's cut window used instead, when
        // ComputeSynthWindow fails or the union is too large. For example, a union wider than
        // kMaxWindowSide, or whose width times height (multiplied in long) exceeds kMaxWindowArea,
        // falls back.
        Synthesize(views, cam.cop, cam.P, window[0], window[1], window[2], window[3], synth,
                   *pImage, out.synthReport);
        TakeMessages(quiet, out.messages);
    }
    const SynthReport& report = out.synthReport;
    // Faults are checked in a fixed order: cost, then memory, then bad input or an empty result.
    if (report.bTooCostly) {
        strError = "The move is too costly to render";
        return ERenderFault::TooCostly;
    }
    if (report.bOutOfMemory) {
        strError = "not enough memory for the synthesis";
        return ERenderFault::OutOfMemory;
    }
    // The message quotes the window that was actually tried, which may be the computed one rather
    // than one the caller gave.
    if (report.bBadInput || pImage->nWidth < 1 || pImage->nHeight < 1) {
        strError = "the synthesis cannot take this window (" + std::to_string(window[2]) + " x " +
                   std::to_string(window[3]) + ") or these views";
        return ERenderFault::BadInput;
    }
    out.nXOff = report.nXOff;
    out.nYOff = report.nYOff;
    out.nWidth = pImage->nWidth;
    out.nHeight = pImage->nHeight;
    out.pSynth = pImage;
    return ERenderFault::None;
}

} // namespace

// Checks the source and any given window, classifies the epipole against the first view, then
// hands off to the seed warp or the synthesis.
ERenderFault RenderView(const PySource& source, const PyCamera& camera,
                        const PyRenderOptions& options, PyRendering& out, std::string& strError) {
    // The raster and views are recorded before any check, so they are present even in a rendering
    // that fails.
    out.eRaster = options.eRaster;
    out.views = source.views;
    if (source.views.empty()) {
        strError = "the source has no view";
        return ERenderFault::BadInput;
    }
    // Only a window the caller gave is checked here. Computed windows are left to the two render
    // paths.
    if (camera.bWindow && (camera.window[2] < 1 || camera.window[3] < 1)) {
        strError = "the window needs a width and a height of 1 or more";
        return ERenderFault::BadInput;
    }
    const CViewImage& first = *source.views[0];
    // The first view's last pixel indices (width - 1, height - 1) are passed as its extent.
    out.epipole = ClassifyEpipole(first.GetP(), first.GetCOP(), camera.cop, first.GetWidth() - 1,
                                  first.GetHeight() - 1);
    // Every raster other than Seed goes to the synthesis.
    return options.eRaster == ERaster::Seed ? RenderSeed(source, camera, out, strError)
                                            : RenderSynth(source, camera, options, out, strError);
}

// Returns the seed warp's bytes when there is a warped image, otherwise the synthesis's rgb bytes.
// Call it only after a successful RenderView, which sets one of the two.
const unsigned char* PyRendering::Colours() const {
    return pWarped ? pWarped->GetColours() : pSynth->rgb.data();
}

void PyRendering::FormDepth() {
    // call_once forms the grids a single time even if several threads ask at once; later calls
    // return at once and leave the vectors as they are.
    std::call_once(depthOnce, [this] {
        const size_t nCount = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
        // NaN depth and a seen value of 0 are the defaults for every position. They stay as they
        // are wherever nothing is copied, including when the seed depth warp fails.
        depth.assign(nCount, std::numeric_limits<float>::quiet_NaN());
        seen.assign(nCount, 0);
        if (pSynth) {
            for (size_t i = 0; i < nCount; ++i) {
                depth[i] = pSynth->depth[i];
                // A synthesized position counts as seen only when its view value is below kBridge.
                seen[i] = pSynth->view[i] < SynthImage::kBridge ? 1 : 0;
            }
            return;
        }
        // The seed warp's depth: 0 where nothing was drawn.
        std::vector<double> values;
        std::string strError;
        // The depth warp's messages are collected and dropped. They are not added to the
        // rendering's messages.
        CQuietScope quiet;
        if (!ComputeWarpedDepth(*pWarped, *views[0], values, nullptr, &strError))
            return;
        // The loop is bounded by both sizes, so a shorter depth result leaves the remaining
        // positions unseen.
        for (size_t i = 0; i < nCount && i < values.size(); ++i)
            if (values[i] != 0.0) {
                depth[i] = static_cast<float>(values[i]);
                seen[i] = 1;
            }
    });
}
