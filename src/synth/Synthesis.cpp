// The synthesis: the layer of every view, the merge, the fill (see Synthesis.h).
#include "synth/Synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

#include "image/ViewImage.h"
#include "synth/SynthMerge.h"
#include "synth/SynthParts.h"
#include "warp/Warp.h"

// An explicit count is capped at kMaxWarpThreads. A count of 0 uses the automatic count, which is
// computed once per process by the static initializer, so later changes to MORROW_THREADS are not
// seen.
unsigned SynthThreadCount(const SynthOptions& options) {
    if (options.nThreads > 0)
        return std::min(options.nThreads, kMaxWarpThreads);
    static const unsigned nAutomatic = [] {
        const unsigned nEnvironment = ParseWarpThreads(std::getenv("MORROW_THREADS"));
        if (nEnvironment > 0)
            return nEnvironment;
        const unsigned nProcessors = std::thread::hardware_concurrency();
        // hardware_concurrency returns 0 when the count is unknown, and max turns that into 1; a
        // larger count is capped at 8, e.g. 16 processors give 8.
        return std::max(1u, std::min(nProcessors, 8u));
    }();
    return nAutomatic;
}

namespace {

bool IsGoodWindow(int nWidth, int nHeight) {
    // Each side is checked first, so the area product is formed only from sides within
    // kMaxWindowSide.
    return nWidth >= 1 && nHeight >= 1 && nWidth <= CViewImage::kMaxWindowSide &&
           nHeight <= CViewImage::kMaxWindowSide &&
           static_cast<long>(nWidth) * nHeight <= CViewImage::kMaxWindowArea;
}

} // namespace

bool Synthesize(const std::vector<const CViewImage*>& views, const double cop[3],
                const double P[3][3], int nX0, int nY0, int nWidth, int nHeight,
                const SynthOptions& options, SynthImage& image, SynthReport& report) {
    // Every call prepares each view again; callers that repeat frames use SynthesizePrepared with
    // kept sources.
    std::vector<CSynthSource> prepared(views.size());
    std::vector<const CSynthSource*> sources(views.size());
    bool bOutOfMemory = false;
    for (size_t v = 0; v < views.size(); ++v) {
        // A view that cannot be prepared stays unprepared: bad input below, or a lack of memory.
        if (views[v] && !prepared[v].Prepare(*views[v], options) && IsWarpableSource(*views[v]))
            bOutOfMemory = true;
        // Pointers into prepared stay valid because prepared is sized once and never resized.
        sources[v] = &prepared[v];
    }
    if (bOutOfMemory) {
        image = SynthImage();
        report = SynthReport();
        report.bOutOfMemory = true;
        return false;
    }
    return SynthesizePrepared(sources, cop, P, nX0, nY0, nWidth, nHeight, options, image, report);
}

bool SynthesizePrepared(const std::vector<const CSynthSource*>& sources, const double cop[3],
                        const double P[3][3], int nX0, int nY0, int nWidth, int nHeight,
                        const SynthOptions& options, SynthImage& image, SynthReport& report) {
    // Image and report are reset first, so a failed call never leaves output from an earlier call.
    image = SynthImage();
    report = SynthReport();
    // The window and thread count are recorded before validation, so a bad-input report still
    // states them.
    report.nXOff = nX0;
    report.nYOff = nY0;
    report.nWidth = nWidth;
    report.nHeight = nHeight;
    report.nThreads = SynthThreadCount(options);
    bool bGood = !sources.empty() && IsGoodWindow(nWidth, nHeight);
    for (const CSynthSource* pSource : sources)
        bGood = bGood && pSource && pSource->GetView();
    if (!bGood) {
        report.bBadInput = true;
        return false;
    }
    report.views.resize(sources.size());
    // The single-view path writes hole and bridge counts into the report itself, in WarpViewImage,
    // without any merge.
    if (sources.size() == 1) {
        // A lone view needs no layer: it is drawn straight into the image.
        if (!synth::WarpViewImage(*sources.front(), cop, P, nX0, nY0, nWidth, nHeight, options,
                                  image, report.views.front(), report))
            return false;
        if (options.bFillHoles)
            report.bFilled = synth::FillHoles(options, report.nThreads, image);
        return true;
    }
    std::vector<synth::MergeLayer> layers(sources.size());
    for (size_t v = 0; v < sources.size(); ++v) {
        // On failure WarpMergeLayer has already set report.bOutOfMemory or bTooCostly; layers
        // drawn so far are dropped with the vector.
        if (!synth::WarpMergeLayer(*sources[v], cop, P, nX0, nY0, nWidth, nHeight, options,
                                   layers[v], report.views[v], report)) {
            image = SynthImage();
            return false;
        }
    }
    std::vector<double> weights(sources.size());
    for (size_t v = 0; v < sources.size(); ++v)
        weights[v] = synth::DistanceWeight(sources[v]->GetView()->GetCOP(), cop);
    if (!synth::MergeLayers(layers, nWidth, nHeight, weights, options, image, report))
        return false;
    if (options.bFillHoles)
        report.bFilled = synth::FillHoles(options, report.nThreads, image);
    return true;
}

bool ComputeSynthWindow(const std::vector<const CViewImage*>& views, const double cop[3],
                        const double P[3][3], int* pnX0, int* pnY0, int* pnWidth, int* pnHeight) {
    // Bounds are inclusive and kept in long, so x + w - 1 cannot overflow int; e.g. x = 10, w = 5
    // gives last column 14.
    long nX0 = 0, nY0 = 0, nX1 = -1, nY1 = -1;
    bool bAny = false;
    for (const CViewImage* pView : views) {
        if (!pView || !IsWarpableSource(*pView))
            return false;
        int x = 0, y = 0, w = 0, h = 0;
        ComputeMoveWindow(*pView, cop, P, &x, &y, &w, &h);
        // A view whose move window is empty adds nothing, but a null or unwarpable view fails the
        // whole call.
        if (w < 1 || h < 1)
            continue;
        if (!bAny) {
            nX0 = x, nY0 = y, nX1 = x + w - 1L, nY1 = y + h - 1L;
        } else {
            nX0 = std::min<long>(nX0, x), nY0 = std::min<long>(nY0, y);
            nX1 = std::max(nX1, x + w - 1L), nY1 = std::max(nY1, y + h - 1L);
        }
        bAny = true;
    }
    // When no view has a window, false is returned and the outputs are left unwritten.
    if (!bAny)
        return false;
    // The union of windows each within the largest side may exceed it: keep the first view's
    // side of the range, as the seed warp's cut does.
    *pnX0 = static_cast<int>(nX0);
    *pnY0 = static_cast<int>(nY0);
    *pnWidth = static_cast<int>(std::min<long>(nX1 - nX0 + 1, CViewImage::kMaxWindowSide));
    *pnHeight = static_cast<int>(std::min<long>(nY1 - nY0 + 1, CViewImage::kMaxWindowSide));
    return true;
}
