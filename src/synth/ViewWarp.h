// A view warped for a window: every source pixel's corner in fixed point, where each run of
// columns of each row reaches in the window, and the storage a prepared view keeps for it between
// frames. Internal to src/synth.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "synth/SynthParts.h"
#include "synth/Synthesis.h"

namespace synth {

// A source pixel warped into the window: its position in fixed point (1/256 of a position,
// relative to the window's position (0, 0)), its disparity along the target's axis (1 / depth),
// its magnification (target positions per source pixel at its depth) and the pixel itself. Its
// colour and blend weight stay in the prepared view's colours, at the same index: 24 bytes a
// pixel to write and read instead of 40.
constexpr std::int32_t kInvalidCorner = std::numeric_limits<std::int32_t>::min();
struct SynthVertex {
    std::int32_t X, Y;
    float q, m;
    float u, v; // the source pixel
};

// The storage a prepared view keeps between frames (see CSynthSource): its warped corners and
// its layer for the merge, held by one synthesis at a time (a CStoreLease), grown when a frame
// needs more.
struct CornerStore {
    std::atomic<bool> bTaken{false};
    std::unique_ptr<SynthVertex[]> pCorners;
    size_t nSize = 0;
    std::unique_ptr<float[]> pLayer;
    size_t nLayerSize = 0;
};

// A store held by one synthesis, given back when the lease ends. Taking never waits: a store
// already held (by another thread, or by this synthesis for the same view listed twice) is
// simply not taken.
class CStoreLease {
public:
    CStoreLease() = default;
    CStoreLease(CStoreLease&& other) noexcept : m_pStore(std::exchange(other.m_pStore, nullptr)) {}
    CStoreLease& operator=(CStoreLease&& other) noexcept {
        if (this != &other) {
            Release();
            m_pStore = std::exchange(other.m_pStore, nullptr);
        }
        return *this;
    }
    ~CStoreLease() { Release(); }
    static CStoreLease TryTake(CornerStore* pStore) {
        CStoreLease lease;
        bool bFree = false;
        if (pStore &&
            pStore->bTaken.compare_exchange_strong(bFree, true, std::memory_order_acquire))
            lease.m_pStore = pStore;
        return lease;
    }
    CornerStore* Get() const { return m_pStore; }

private:
    CornerStore* m_pStore = nullptr;
    void Release() {
        if (m_pStore)
            m_pStore->bTaken.store(false, std::memory_order_release);
        m_pStore = nullptr;
    }
};

// The cells of a view are walked in runs of this many columns: for each run of each pixel row,
// the window rows its corners reach tell which cell rows a band of the window must visit there.
// With parallax a whole pixel row reaches far more window rows than any run of it.
constexpr int kRunCells = 64;

// The runs of cells of a view W pixels wide (at least one): run j holds the cells of columns
// j * kRunCells .. (j + 1) * kRunCells - 1, whose corners are the pixel columns j * kRunCells ..
// (j + 1) * kRunCells.
inline int CellRuns(int W) {
    return std::max(1, (W - 1 + kRunCells - 1) / kRunCells);
}

// The view warped for the window: every pixel's corner, the window rows each pixel row reaches,
// the order of the cells. It refers to the source given, or to its own copy prepared again.
struct ViewWarp {
    const CSynthSource* pSource = nullptr;
    CSynthSource reprepared;
    CellOrder order;
    // The corners: the source's kept storage while this warp holds it, else its own.
    SynthVertex* pVertices = nullptr;
    CStoreLease lease;
    std::unique_ptr<SynthVertex[]> own;
    // Per pixel row and run of columns (CellRuns a row): the window rows its corners reach.
    std::vector<int> runMinY, runMaxY;
};

// Checks the window, warps every pixel of the view (corners, run extents) and holds the move
// against the budget; false (the report says why) when nothing is to be drawn.
bool WarpView(const CSynthSource& preparedSource, const double cop[3], const double P[3][3],
              int nX0, int nY0, int nWidth, int nHeight, const SynthOptions& options,
              ViewWarp& warp, SynthViewReport& viewReport, SynthReport& report);

struct MergeLayer;
// Storage for a layer of n floats, not cleared: the source's kept block when this warp holds
// the source's store (the layer then holds the store until the merge is done), else a block of
// the layer's own. Null when memory lacks.
float* TakeLayerStorage(const CSynthSource& source, size_t n, ViewWarp& warp, MergeLayer& layer);

} // namespace synth
