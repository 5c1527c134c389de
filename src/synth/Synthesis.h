// Synthesis of a new view from several reference views: every view warped once on a watertight
// raster of its own (the layer of the view), the layers merged position by position (the nearer
// surface wins, agreeing surfaces are blended), and what no view saw filled from the background.
//
// Coordinates: every view is a source CViewImage (a grid of samples) whose camera (COP, P) lives
// in one common world frame. The target camera is (cop, P); its image plane is addressed in the
// plane coordinates of the seed warp (a target plane position (x, y) is the point cop + w (x a +
// y b + c)), and a window is the plane columns nX0 .. nX0 + nWidth - 1 and rows nY0 .. nY0 +
// nHeight - 1. Grids are stored row by row as CViewImage's: element (y * width + x), row 0 the
// BOTTOM row of the picture.
//
// Everything here runs on any thread, beside other syntheses, and reports through its report
// only (no message boxes). The result does not depend on the number of threads.
#pragma once

#include <memory>
#include <vector>

class CViewImage;
namespace synth {
struct CornerStore;
}

// Settings of a synthesis, passed by value; the defaults are the tuned ones.
struct SynthOptions {
    // Threads: 0 is automatic (MORROW_THREADS when it is a positive integer, else the processor
    // count, at most 8); an explicit count is clamped to 1..64.
    unsigned nThreads = 0;
    // false: positions no view saw stay holes (black, view kHole or kBridge, depth NaN).
    bool bFillHoles = true;
    // true: the fill reaches every hole; false: holes outside the span of seen positions of both
    // their row and their column (the window's margin around what the views saw, which no
    // surface bounds) stay holes, which saves their fill (about a seventh of the work of a whole
    // window) where it only shows streaks, as in live frames. The margin also holds what a
    // target at the picture's border sees and no view did, so the default fills it.
    bool bFillMargin = true;

    // ---- the layer of a view (its triangles) ----
    // A triangle whose edges are stretched by at most this factor relative to a regular cell of
    // its view (at the depths of its corners) is a surface; beyond it, its trust falls.
    float fSurfaceStretch = 1.6f;
    // Beyond this stretch a triangle is a bridge over a depth edge: it only counts where no view
    // saw a surface, and then as a hole to fill.
    float fBridgeStretch = 3.0f;
    // A source pixel's footprint reaches this many of its (magnified) pixels around its centre:
    // inside a bridge, positions that close to a corner show that corner's surface.
    float fFootprint = 0.5f;
    // A source pixel is on a depth edge of its view when a neighbour within nEdgeRadius differs
    // in disparity by more than fEdgeJump of the larger; its colour then mixes both sides and
    // weighs fEdgeWeight in a blend.
    int nEdgeRadius = 1;
    float fEdgeJump = 0.06f;
    float fEdgeWeight = 0.2f;

    // Surfaces away from the view's depth edges take their colour by cubic interpolation of
    // the view's pixels (sharper texture); false: the corners' colours linearly.
    bool bCubicColour = true;

    // ---- the merge ----
    // Two surfaces agree when their disparities (1 / depth along the target's axis) differ by at
    // most this fraction of the larger one; otherwise the nearer wins.
    float fDepthTolerance = 0.04f;

    // ---- the fill ----
    // How far (positions) a hole looks for seen positions along each of its eight directions.
    int nFillReach = 256;
    // The colour is taken this many positions beyond the first seen one (when that is still the
    // same surface): the first one often mixes both sides of the edge.
    int nFillSkip = 1;
    // The filled positions are then blended with their neighbours within this many positions on
    // the same surface; 0: not blended.
    int nFillBlend = 2;

    // ---- the budget ----
    // The estimated raster work of one view (positions inside its cells' boxes) above which
    // nothing is drawn and the report says bTooCostly; 0 or less: no limit. The default is some
    // seconds of work; an ordinary move of a 1280 x 1024 view costs about 1.5 million.
    long long nBudget = 400000000;
};

// What one view drew into the target window: its layer. Positions no triangle of the view
// reached have depth NaN (and the other fields 0).
struct SynthLayer {
    int nWidth = 0, nHeight = 0;
    std::vector<float> rgb;     // 3 floats a position, on the 0..255 scale of the samples
    std::vector<float> depth;   // along the target camera's forward axis; NaN: not drawn;
                                // +infinity for a point at infinity
    std::vector<float> stretch; // of the triangle that drew it, when its cell spans a depth edge
                                // of the view: its longest edge over that of a regular cell at
                                // its corners' magnification, large for a bridge over the edge;
                                // 1 for a cell without a depth edge (a surface, however slanted)
                                // and inside the footprint of a corner of a bridge
    std::vector<float> weight;  // 1, or SynthOptions::fEdgeWeight near the view's own depth edges
};

// The synthesized view.
struct SynthImage {
    static constexpr unsigned char kHole = 255;   // no view saw the position
    static constexpr unsigned char kBridge = 254; // only bridges over depth edges covered it
    int nWidth = 0, nHeight = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a position (filled holes included)
    std::vector<float> depth;        // along the target's forward axis; NaN for an unfilled hole,
                                     // the filled depth where the fill drew
    std::vector<unsigned char> view; // index of the view that weighed most (at most 253; later
                                     // views show as 253); kHole or kBridge where
                                     // no view saw a surface (also after the fill, which fills
                                     // exactly these positions)
};

// Where the target's centre lies as seen from a view, and the order its cells were drawn in.
struct SynthViewReport {
    double ex = 0.0, ey = 0.0;    // the epipole in the view's grid (meaningless when bAtInfinity)
    double dW = 0.0;              // third component of P_view^-1 (C_target - C_view)
    bool bAtInfinity = false;     // |W| too small: the cells are ordered by the direction alone
    bool bTowards = true;         // cells drawn towards the epipole (W >= 0) or away from it
    int nSplitX = 0, nSplitY = 0; // the split column and row of the quadrants
    long nDrawn = 0;              // positions of the window the view drew
    long nBridge = 0;             // of those, drawn by bridges (outside the corners' footprints)
};

struct SynthReport {
    int nXOff = 0, nYOff = 0;           // the window: plane column and row of position (0, 0)
    int nWidth = 0, nHeight = 0;        // its size
    long nHoles = 0;                    // positions no view drew at all
    long nBridgeOnly = 0;               // positions only bridges covered
    bool bFilled = false;               // holes and bridge-only positions were filled
    unsigned nThreads = 0;              // threads used
    bool bTooCostly = false;            // over SynthOptions::nBudget: nothing was drawn
    bool bOutOfMemory = false;          // the grids could not be allocated: nothing was drawn
    bool bBadInput = false;             // no view, a view that is no warp source, or a bad window
    std::vector<SynthViewReport> views; // one per view, in the order given
};

// The threads a synthesis with these options runs on (see SynthOptions::nThreads).
unsigned SynthThreadCount(const SynthOptions& options);

// A view prepared for the synthesis: what does not depend on the target camera (its colours as
// floats, the blend weights near its own depth edges, the depth edges between its pixels),
// computed once. A caller that synthesizes from the same views again and again (the frames of a
// navigation, a path of cameras) prepares them once and keeps them between frames. It refers to
// the view, which must outlive it unchanged. Once prepared it is only read, so several
// syntheses may use it at the same time.
class CSynthSource {
public:
    // Prepares the view with the edge constants of the options (nEdgeRadius, fEdgeJump,
    // fEdgeWeight), on its threads. False (and left empty) when the view is no warp source or
    // memory lacks.
    bool Prepare(const CViewImage& view, const SynthOptions& options);
    // The view, or null before a successful Prepare.
    const CViewImage* GetView() const { return m_pView; }
    // True when prepared with the edge constants of these options (a synthesis with other
    // constants prepares a copy of its own for the frame).
    bool IsPreparedFor(const SynthOptions& options) const;
    // Per pixel (element y * width + x): red, green, blue on the 0..255 scale and the blend
    // weight (1, or fEdgeWeight near a depth edge of the view).
    const float* GetColours() const { return m_colours.data(); }
    // Per pixel: bit 0 set when there is a depth edge between it and its right neighbour, bit 1
    // between it and the pixel above.
    const unsigned char* GetEdges() const { return m_edges.data(); }
    // Internal to the synthesis: the storage of the view's warped corners (24 bytes a pixel),
    // kept from one frame to the next so that a frame neither allocates nor clears it. Copies of
    // a source share it; a synthesis that finds it in use by another takes storage of its own.
    synth::CornerStore* GetCornerStore() const { return m_pCornerStore.get(); }

private:
    const CViewImage* m_pView = nullptr;
    int m_nEdgeRadius = 0;
    float m_fEdgeJump = 0.0f, m_fEdgeWeight = 0.0f;
    std::vector<float> m_colours;
    std::vector<unsigned char> m_edges;
    std::shared_ptr<synth::CornerStore> m_pCornerStore;
};

// One view warped into the window: every cell of the view as two triangles on a watertight
// raster (fixed point with 8 sub-pixel bits, top-left fill rule), in the view's
// occlusion-compatible order, so a later triangle simply covers an earlier one. Every source
// pixel is warped once. Returns false (layer empty) for a view that is no warp source, a bad
// window, a lack of memory (report.bOutOfMemory) or a move over the budget (report.bTooCostly).
bool WarpViewLayer(const CViewImage& view, const double cop[3], const double P[3][3], int nX0,
                   int nY0, int nWidth, int nHeight, const SynthOptions& options, SynthLayer& layer,
                   SynthViewReport& viewReport, SynthReport& report);
// The same from a prepared view (prepared again for this call when its edge constants differ
// from the options').
bool WarpViewLayer(const CSynthSource& source, const double cop[3], const double P[3][3], int nX0,
                   int nY0, int nWidth, int nHeight, const SynthOptions& options, SynthLayer& layer,
                   SynthViewReport& viewReport, SynthReport& report);

// The views (at least one, each IsWarpableSource) synthesized into the window of the target
// camera: layers, merge, fill. Returns false (image empty, report says why) when nothing was
// drawn. The window is refused when a side is below 1 or over CViewImage::kMaxWindowSide or the
// area over CViewImage::kMaxWindowArea.
bool Synthesize(const std::vector<const CViewImage*>& views, const double cop[3],
                const double P[3][3], int nX0, int nY0, int nWidth, int nHeight,
                const SynthOptions& options, SynthImage& image, SynthReport& report);
// The same from prepared views (each prepared with a view): the way to synthesize frame after
// frame from the same views without redoing their per-view work. A source that is not prepared
// is bad input; one prepared with other edge constants is prepared again for this call.
bool SynthesizePrepared(const std::vector<const CSynthSource*>& sources, const double cop[3],
                        const double P[3][3], int nX0, int nY0, int nWidth, int nHeight,
                        const SynthOptions& options, SynthImage& image, SynthReport& report);

// The window of the whole synthesized view: the union of the move windows (ComputeMoveWindow)
// of every view to the target camera. With one view it is the seed warp's window.
bool ComputeSynthWindow(const std::vector<const CViewImage*>& views, const double cop[3],
                        const double P[3][3], int* pnX0, int* pnY0, int* pnWidth, int* pnHeight);
