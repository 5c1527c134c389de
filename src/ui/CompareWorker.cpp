/*
 * Compares a shown window with the captured frame, and builds the legend picture once, on a single
 * worker thread started by the first request. Request, TakeResult and Run share m_Pending,
 * m_Finished and their flags under one mutex. Request overwrites any input not yet started, Run
 * copies it out and compares with the lock released, and a new result replaces one not yet taken.
 * The destructor sets m_bQuit and joins, so a result finished after that is dropped.
 */
#include "ui/CompareWorker.h"

#include <utility>

#include "synth/ErrorImage.h"

CompareResult CompareWithReference(const CompareInput& input) {
    CompareResult result;
    result.nId = input.nId;
    const RgbPicture* pReference = input.pReference.get();
    // No reference, or an empty one: the result keeps bOk false and carries only nId.
    if (!pReference || pReference->nWidth <= 0 || pReference->nHeight <= 0)
        return result;
    result.bDrawnKnown = !input.drawn.empty();
    // The window covers the frame when it starts at or before (0, 0) and its far edges reach the
    // frame's width and height; long keeps nX0 + width from overflowing int.
    result.bWholeFrame = input.nX0 <= 0 && input.nY0 <= 0 &&
                         long(input.nX0) + input.window.nWidth >= pReference->nWidth &&
                         long(input.nY0) + input.window.nHeight >= pReference->nHeight;
    PlacedWindow placed;
    ErrorImageOptions options;
    options.bLegend = false;
    // The && chain stops at the first step that fails, leaving bOk false and the later steps
    // unrun.
    result.bOk = PlaceWindow(input.window, result.bDrawnKnown ? &input.drawn : nullptr, input.nX0,
                             input.nY0, pReference->nWidth, pReference->nHeight, placed) &&
                 ScorePicture(placed.picture, placed.drawn, *pReference, result.scores) &&
                 BuildErrorImage(placed.picture, *pReference, options, result.heat);
    return result;
}

const RgbPicture& CompareLegend() {
    // The lambda runs on first use only; every later call returns the same picture.
    static const RgbPicture s_Legend = [] {
        // The legend of a picture that has no error: its rows beneath the one-row map.
        RgbPicture black;
        black.nWidth = 256;
        black.nHeight = 1;
        black.rgb.assign(256u * 3u, 0);
        RgbPicture heat, legend;
        // A black picture compared with itself has no error. When its error image is the expected
        // kErrorLegendRows + 1 rows high, the first kErrorLegendRows rows of its buffer are
        // copied; otherwise the legend stays an empty picture.
        if (BuildErrorImage(black, black, ErrorImageOptions(), heat) &&
            heat.nHeight == kErrorLegendRows + 1) {
            legend.nWidth = heat.nWidth;
            legend.nHeight = kErrorLegendRows;
            legend.rgb.assign(heat.rgb.begin(), heat.rgb.begin() + std::ptrdiff_t(heat.nWidth) *
                                                                       kErrorLegendRows * 3);
        }
        return legend;
    }();
    return s_Legend;
}

CCompareWorker::CCompareWorker(QObject* pParent) : QObject(pParent) {}

CCompareWorker::~CCompareWorker() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bQuit = true;
    }
    m_Wake.notify_all();
    if (m_Worker.joinable())
        m_Worker.join();
}

void CCompareWorker::Request(CompareInput input) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending = std::move(input);
        m_bPending = true;
        // The thread is started by the first request and serves every later one.
        if (!m_Worker.joinable())
            m_Worker = std::thread([this] { Run(); });
    }
    m_Wake.notify_one();
}

bool CCompareWorker::TakeResult(CompareResult& result) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bReady)
        return false;
    result = std::move(m_Finished);
    m_bReady = false;
    return true;
}

void CCompareWorker::Run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        // The predicate covers both spurious wake-ups and a notify sent before Run began waiting.
        m_Wake.wait(lock, [this] { return m_bQuit || m_bPending; });
        if (m_bQuit)
            return;
        const CompareInput input = std::move(m_Pending);
        m_bPending = false;
        // The comparison runs unlocked so that Request and TakeResult never wait on it; a Request
        // arriving meanwhile only sets the input for the next turn.
        lock.unlock();
        CompareResult result = CompareWithReference(input);
        lock.lock();
        // If a quit came during the comparison, the result is discarded and Ready is never
        // emitted.
        if (m_bQuit)
            return;
        m_Finished = std::move(result);
        m_bReady = true;
        // Ready is emitted unlocked, so a receiver that calls TakeResult directly does not
        // deadlock on the non-recursive mutex.
        lock.unlock();
        emit Ready();
        lock.lock();
    }
}
