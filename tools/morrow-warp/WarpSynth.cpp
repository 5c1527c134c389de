// The synthesis path of morrow-warp: every view of an imported source drawn into the new camera's
// window, merged and filled.
#include "WarpTool.h"
#include "framework/Services.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<const CViewImage*> AllViews(const WarpRun& run) {
    std::vector<const CViewImage*> views = {run.pSource.get()};
    for (const std::unique_ptr<CViewImage>& pView : run.moreViews)
        views.push_back(pView.get());
    return views;
}

// The window of the synthesis: --window, else the union of the views' windows of the move; the
// first view's window (cut as the seed warp cuts it) when no view has one or the union is larger
// than a window may be.
void SynthWindow(const WarpArgs& o, const std::vector<const CViewImage*>& views,
                 const SynthOutcome& outcome, int window[4]) {
    if (o.bWindow) {
        for (int k = 0; k < 4; ++k)
            window[k] = o.window[k];
        return;
    }
    if (ComputeSynthWindow(views, outcome.cop, outcome.P, &window[0], &window[1], &window[2],
                           &window[3]) &&
        window[2] <= CViewImage::kMaxWindowSide && window[3] <= CViewImage::kMaxWindowSide &&
        static_cast<long>(window[2]) * window[3] <= CViewImage::kMaxWindowArea)
        return;
    ComputeMoveWindow(*views.front(), outcome.cop, outcome.P, &window[0], &window[1], &window[2],
                      &window[3]);
}

// Prepares every view once (what does not depend on the camera), so that the frames of a path
// spend nothing on it; the picture is the same either way. False when a view cannot be prepared:
// the synthesis then prepares its own, and says why it cannot draw.
bool PrepareViews(const std::vector<const CViewImage*>& views, const SynthOptions& options,
                  WarpRun& run) {
    if (run.prepared.size() == views.size())
        return true;
    run.prepared.clear();
    for (const CViewImage* pView : views) {
        auto pPrepared = std::make_unique<CSynthSource>();
        if (!pPrepared->Prepare(*pView, options)) {
            run.prepared.clear();
            return false;
        }
        run.prepared.push_back(std::move(pPrepared));
    }
    return true;
}

std::vector<const CSynthSource*> PreparedViews(const WarpRun& run) {
    std::vector<const CSynthSource*> sources;
    for (const std::unique_ptr<CSynthSource>& pPrepared : run.prepared)
        sources.push_back(pPrepared.get());
    return sources;
}

} // namespace

bool UsesSynthesis(const WarpArgs& o, const WarpRun& run) {
    if (!o.IsMove() || o.bHint)
        return false;
    if (o.raster != EWarpRaster::Default)
        return o.raster == EWarpRaster::Synth;
    return run.bImported;
}

EExit CheckRaster(const WarpArgs& o, const WarpRun& run) {
    if (!o.IsMove() || o.bHint || UsesSynthesis(o, run) || run.moreViews.empty())
        return EExit::Ok;
    std::fprintf(stderr,
                 "morrow-warp: the seed raster warps one view, and the sources hold %zu: leave "
                 "out --raster seed, or keep the first view with --one-view\n",
                 run.moreViews.size() + 1);
    return EExit::BadArguments;
}

EExit RunWarpSynthesis(const WarpArgs& o, WarpRun& run) {
    const std::vector<const CViewImage*> views = AllViews(run);
    auto pOutcome = std::make_unique<SynthOutcome>();
    SynthOutcome& outcome = *pOutcome;
    const CViewImage& first = *run.pSource;
    BuildMoveCamera(o, first, outcome.cop, outcome.P);
    outcome.epipole = ClassifyEpipole(first.GetP(), first.GetCOP(), outcome.cop,
                                      first.GetWidth() - 1, first.GetHeight() - 1);
    int window[4] = {0, 0, 0, 0};
    SynthWindow(o, views, outcome, window);

    SynthOptions options;
    options.bFillHoles = !o.bHoles;
    const bool bDrawn =
        PrepareViews(views, options, run)
            ? SynthesizePrepared(PreparedViews(run), outcome.cop, outcome.P, window[0], window[1],
                                 window[2], window[3], options, outcome.image, outcome.report)
            : Synthesize(views, outcome.cop, outcome.P, window[0], window[1], window[2], window[3],
                         options, outcome.image, outcome.report);
    if (!bDrawn) {
        const SynthReport& report = outcome.report;
        const char* pszWhy = report.bTooCostly     ? "the move is too costly to render"
                             : report.bOutOfMemory ? "not enough memory for this window"
                                                   : "the views cannot be drawn into this window";
        std::fprintf(stderr, "morrow-warp: %s not written: %s (%d x %d from (%d, %d))\n",
                     o.strOut.c_str(), pszWhy, window[2], window[3], window[0], window[1]);
        return report.bBadInput ? EExit::BadInput : EExit::TooCostly;
    }
    run.pSynth = std::move(pOutcome);
    return EExit::Ok;
}
