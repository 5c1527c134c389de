// The steps of morrow-warp, in the order main runs them: parse the arguments, load the source,
// run the move, write the outputs. Each step returns EExit::Ok or the exit code to stop with.
#pragma once

#include "ToolExit.h"
#include "image/ViewImage.h"

#include <memory>
#include <string>
#include <vector>

enum class EWarpMode { None, Source, Free, Focus, Pose };

// Everything the command line says, checked for consistency by ParseWarpArgs.
struct WarpArgs {
    std::string strData;             // the source: data file, stereo folder or colour image
    std::string strOut;              // -o
    std::string strDepth, strCamera; // --depth, --camera FILE
    std::string strRgbdOut, strRgbdDepth;
    EWarpMode mode = EWarpMode::None;
    double values[6] = {0, 0, 0, 0, 0, 0};   // the numbers of --free or --focus
    double cop[3] = {0, 0, 0}, P[3][3] = {}; // --camera given in full
    bool bWindow = false;
    int window[4] = {0, 0, 0, 0}; // X0 Y0 W H
    bool bHint = false, bJson = false, bHelp = false;
    bool bIntrinsics = false, bDepthScale = false;
    double intrinsics[4] = {0, 0, 0, 0}; // fx fy cx cy
    double dDepthScale = 1.0;

    bool IsMove() const {
        return mode == EWarpMode::Free || mode == EWarpMode::Focus || mode == EWarpMode::Pose;
    }
};

// What the steps hand on: the source, how its load went, and the warped view of a move.
struct WarpRun {
    std::unique_ptr<CViewImage> pSource;
    // BadInput when a data file was read only in part: it is still used, and the tool ends with
    // this code when nothing else went wrong.
    EExit loadStatus = EExit::Ok;
    std::unique_ptr<CViewImage> pWarped;
    // The files the source was read from (the data file; a stereo folder's files; the colour
    // image, its depth map and its camera file): no output may be one of them.
    std::vector<std::string> inputs;
};

// WarpArgs.cpp: the arguments, or the exit code of a bad one (with the message and the usage on
// stderr). --help stops the parse with bHelp set.
EExit ParseWarpArgs(int argc, char** argv, WarpArgs& args);
void PrintWarpHelp();

// WarpLoad.cpp: reads the source into run.pSource and sets run.loadStatus.
EExit LoadWarpSource(const WarpArgs& args, WarpRun& run);

// WarpRun.cpp: prints the epipole and the window of a move without warping (--hint).
EExit RunWarpHint(const WarpArgs& args, const WarpRun& run);
// Warps the source for a move into run.pWarped (nothing for --source); TooCostly when the
// budget refused it.
EExit RunWarpMove(const WarpArgs& args, WarpRun& run);

// WarpWrite.cpp: refuses (BadArguments) an output that is one of run.inputs or another output,
// before anything is written.
EExit CheckWarpOutputs(const WarpArgs& args, const WarpRun& run);
// Writes -o and --rgbd-out and prints what was written.
EExit WriteWarpOutputs(const WarpArgs& args, const WarpRun& run);
