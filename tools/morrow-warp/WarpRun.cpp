// The move of morrow-warp: the new camera, the hint of its epipole and window, and the warp.
#include "WarpPrint.h"
#include "WarpTool.h"
#include "framework/Services.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

#include <cstdio>
#include <cstring>
#include <vector>

void BuildMoveCamera(const WarpArgs& o, const CViewImage& source, double newCOP[3],
                     double newP[3][3]) {
    if (o.mode == EWarpMode::Pose) {
        std::memcpy(newCOP, o.cop, 3 * sizeof(double));
        std::memcpy(newP, o.P, 9 * sizeof(double));
    } else if (o.mode == EWarpMode::Free) {
        BuildFreeMoveCamera(o.values[0], o.values[1], o.values[2], o.values + 3, source, newCOP,
                            newP);
    } else {
        BuildFocusMoveCamera(o.values[0], o.values[1], o.values[2], o.values[3], source, newCOP,
                             newP);
    }
}

EExit RunWarpHint(const WarpArgs& o, const WarpRun& run) {
    const CViewImage& source = *run.pSource;
    std::vector<WarpReport::Message> messages;
    EpipoleInfo info;
    int nXOff = 0, nYOff = 0, nWidth = 0, nHeight = 0;
    bool bCut = false;
    {
        CMessageScope scope;
        double newCOP[3], newP[3][3];
        BuildMoveCamera(o, source, newCOP, newP);
        info = ClassifyEpipole(source.GetP(), source.GetCOP(), newCOP, source.GetWidth() - 1,
                               source.GetHeight() - 1);
        // The window the warp would allocate, from the border alone.
        bCut = ComputeMoveWindow(source, newCOP, newP, &nXOff, &nYOff, &nWidth, &nHeight);
        for (const CMessageScope::Entry& entry : scope.GetEntries())
            messages.push_back({entry.strText, entry.nCount});
    }
    const MoveSummary summary = {info.nZone, info.dW, info.nEx, info.nEy, info.bDegenerate,
                                 nWidth,     nHeight, nXOff,    nYOff,    bCut};
    PrintMoveLine(summary, messages, o.bJson);
    if (!o.bJson)
        PrintMessageCounts(messages);
    return run.loadStatus;
}

EExit RunWarpMove(const WarpArgs& o, WarpRun& run) {
    if (!o.IsMove())
        return EExit::Ok;
    const CViewImage& source = *run.pSource;
    // The move's camera (the pose of a free or focus move gives that move's very bytes and
    // report), warped into colour bytes: the outputs need no more, and a large warp's grid of
    // doubles would cost ten times the memory.
    double newCOP[3], newP[3][3];
    BuildMoveCamera(o, source, newCOP, newP);
    if (!o.strReference.empty()) {
        // Scoring needs to know which positions were drawn: the window form over the whole
        // warp's window (unless --window gives one) holds the whole warp's colours and NaN where
        // no triangle wrote, which the writers turn into the whole warp's black.
        int window[4] = {o.window[0], o.window[1], o.window[2], o.window[3]};
        if (!o.bWindow) {
            CQuietScope quiet; // the warp itself shows what sizing the window has to say
            ComputeMoveWindow(source, newCOP, newP, &window[0], &window[1], &window[2], &window[3]);
        }
        run.pWarped = std::make_unique<CWarpedImage>(newCOP, newP, source, window[0], window[1],
                                                     window[2], window[3], EWarpGrid::Samples);
    } else if (o.bWindow)
        run.pWarped = std::make_unique<CWarpedImage>(newCOP, newP, source, o.window[0], o.window[1],
                                                     o.window[2], o.window[3], EWarpGrid::Colours);
    else
        run.pWarped = std::make_unique<CWarpedImage>(newCOP, newP, source, EWarpGrid::Colours);
    if (run.pWarped->GetWarpReport().bTooCostly) {
        // The message has been printed; an image that was not drawn is not written.
        PrintMessageCounts(run.pWarped->GetWarpReport().messages);
        std::fprintf(stderr, "morrow-warp: %s not written: the move is too costly to render\n",
                     o.strOut.c_str());
        return EExit::TooCostly;
    }
    return EExit::Ok;
}
