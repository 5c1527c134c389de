// The steps of morrow-warp, in the order main runs them: parse the arguments, load the source,
// run the move, write the outputs. Each step returns EExit::Ok or the exit code to stop with.
#pragma once

#include "ToolExit.h"
#include "image/ViewImage.h"

#include <memory>
#include <string>
#include <vector>

#include "WarpSynth.h"

enum class EWarpMode { None, Source, Free, Focus, Pose };
// Which raster draws a move: the seed's (a data file's default, one view only) or the synthesis
// from every view (the default for imported sources).
enum class EWarpRaster { Default, Seed, Synth };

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
    // The sources after the first (several views), --one-view, --raster, --holes.
    std::vector<std::string> moreSources;
    bool bOneView = false, bHoles = false;
    EWarpRaster raster = EWarpRaster::Default;
    // --reference (the captured image of the new camera) and --error-image.
    std::string strReference, strErrorImage;
    std::string strPosePath, strVideo; // --path, --video (WarpPath.h)
    double dFps = 30.0;                // --fps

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
    bool bImported = false; // the source is no data file (an RGB-D image, a stereo folder, ...)
    std::unique_ptr<CViewImage> pWarped;
    // The views after the first (pSource) of an imported view set, and their names (the first
    // view's name first).
    std::vector<std::unique_ptr<CViewImage>> moreViews;
    std::vector<std::string> viewNames;
    // The move drawn by the synthesis (instead of pWarped), and the scores against --reference.
    std::unique_ptr<SynthOutcome> pSynth;
    // Every view prepared for the synthesis once, then kept for the frames of a path.
    std::vector<std::unique_ptr<CSynthSource>> prepared;
    std::unique_ptr<WarpScore> pScore;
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

// WarpRun.cpp: the new camera of the move (given in full, or a free or focus move of source).
void BuildMoveCamera(const WarpArgs& args, const CViewImage& source, double newCOP[3],
                     double newP[3][3]);
// Prints the epipole and the window of a move without warping (--hint).
EExit RunWarpHint(const WarpArgs& args, const WarpRun& run);
// Warps the source for a move into run.pWarped (nothing for --source); TooCostly when the
// budget refused it.
EExit RunWarpMove(const WarpArgs& args, WarpRun& run);

// WarpWrite.cpp: refuses (BadArguments) an output that is one of run.inputs or another output,
// before anything is written.
EExit CheckWarpOutputs(const WarpArgs& args, const WarpRun& run);
// Writes -o and --rgbd-out and prints what was written.
EExit WriteWarpOutputs(const WarpArgs& args, const WarpRun& run);

// WarpSynth.cpp: whether the move is drawn by the synthesis, and the synthesis of every view into
// run.pSynth (TooCostly when its budget refused it).
bool UsesSynthesis(const WarpArgs& args, const WarpRun& run);
// BadArguments (with the message) when the seed raster is asked for several views.
EExit CheckRaster(const WarpArgs& args, const WarpRun& run);
EExit RunWarpSynthesis(const WarpArgs& args, WarpRun& run);
// WarpSynthWrite.cpp: writes the synthesized view (-o, --rgbd-out) and prints what was written.
EExit WriteSynthOutputs(const WarpArgs& args, const WarpRun& run);
// WarpScore.cpp: with --reference or --error-image, scores the drawn move (either raster) against
// the captured image and writes the error image into run.pScore; BadInput for a reference that
// cannot be read or is not the size of the first view, CannotWrite for the error image.
EExit ScoreWarpOutput(const WarpArgs& args, WarpRun& run);
