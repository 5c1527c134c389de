// What the Python module renders, in plain C++: a source (the reference views of one scene), a
// camera, and the rendering with its report. Nothing here needs the interpreter, so the
// bindings run it with the GIL released.
#pragma once

#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "warp/Warp.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The reference views of one scene in one world. The first view is the one the moves (free,
// focus, pose trace) are relative to.
struct PySource {
    std::vector<std::shared_ptr<const CViewImage>> views;
    bool bDataFile = false; // the seed raster by default, as the tools do
    std::string strName;
};

// A target camera: the centre and the matrix (columns a, b, c: the ray of plane position (x, y)
// is x a + y b + c), and optionally the window of its plane to render (plane columns from
// window[0], rows from window[1] counted from the bottom, window[2] x window[3] positions).
struct PyCamera {
    double cop[3] = {0, 0, 0};
    double P[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool bWindow = false;
    int window[4] = {0, 0, 0, 0};
};

enum class ERaster { Seed, Synth };

struct PyRenderOptions {
    ERaster eRaster = ERaster::Seed;
    bool bFillHoles = true; // the synthesis fills what no view saw
    unsigned nThreads = 0;  // the synthesis's threads (0 automatic)
};

enum class ERenderFault { None, BadInput, TooCostly, OutOfMemory };

// A rendering: the colour grid (the seed warp's bytes, or the synthesis's), the report, and the
// depth and seen mask formed when first asked for (the seed warp needs a second warp for them).
// Grids are in grid order, row 0 the bottom row.
struct PyRendering {
    ERaster eRaster = ERaster::Seed;
    std::shared_ptr<const CViewImage> pWarped; // seed: a colour grid
    std::shared_ptr<SynthImage> pSynth;        // synthesis
    std::vector<std::shared_ptr<const CViewImage>> views;
    int nXOff = 0, nYOff = 0, nWidth = 0, nHeight = 0;
    bool bCut = false;
    EpipoleInfo epipole{}; // of the first view
    SynthReport synthReport;
    std::vector<WarpReport::Message> messages;

    // Depth along the target's axis (NaN where nothing was seen, +infinity at infinity) and
    // the positions some view saw (1) or not (0); formed once by FormDepth.
    std::vector<float> depth;
    std::vector<unsigned char> seen;
    std::once_flag depthOnce;

    const unsigned char* Colours() const;
    void FormDepth();
};

// Renders the source for the camera. False with strError (the tools' message) and the kind of
// fault; rendering is then incomplete.
ERenderFault RenderView(const PySource& source, const PyCamera& camera,
                        const PyRenderOptions& options, PyRendering& rendering,
                        std::string& strError);
