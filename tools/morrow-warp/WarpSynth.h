// What the synthesis path of morrow-warp and the scoring against a captured image hand on.
#pragma once

#include "synth/Metrics.h"
#include "synth/Synthesis.h"
#include "warp/Warp.h"

#include <string>

// A move drawn by the synthesis from every view.
struct SynthOutcome {
    double cop[3] = {0, 0, 0}, P[3][3] = {}; // the new camera
    EpipoleInfo epipole;                     // of the new centre as the first view sees it
    SynthImage image;
    SynthReport report;
};

// The drawn window placed into the captured image of the new camera and scored against it.
struct WarpScore {
    QualityScores scores;
    int nFrameWidth = 0, nFrameHeight = 0;
};

// The scores as JSON members (", \"psnr\": ..."), empty without a score; and as text lines.
std::string ScoreJsonMembers(const WarpScore* pScore);
void PrintScore(const std::string& strReference, const WarpScore* pScore);
