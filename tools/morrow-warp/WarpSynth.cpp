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

// The window of the synthesis: --window, else the union of the views' windows of the move (the
// first view's alone when no view has one).
void SynthWindow(const WarpArgs& o, const std::vector<const CViewImage*>& views,
                 const SynthOutcome& outcome, int window[4]) {
    if (o.bWindow) {
        for (int k = 0; k < 4; ++k)
            window[k] = o.window[k];
        return;
    }
    // Sizing the window may show a message (a cut window); the synthesis does not repeat it.
    if (!ComputeSynthWindow(views, outcome.cop, outcome.P, &window[0], &window[1], &window[2],
                            &window[3]))
        ComputeMoveWindow(*views.front(), outcome.cop, outcome.P, &window[0], &window[1],
                          &window[2], &window[3]);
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
    const bool bDrawn = Synthesize(views, outcome.cop, outcome.P, window[0], window[1], window[2],
                                   window[3], options, outcome.image, outcome.report);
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
