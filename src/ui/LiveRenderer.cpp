/*
 * Renders live frames off the GUI thread: either the single-view warp straight into bytes, or the
 * multi-view synthesis clipped to its own window, with the view or hole overlay painted on the
 * worker. Request stores the newest request and views under m_Mutex, starts the worker on first
 * use and returns a serial. Run takes the pending request, renders unlocked and delivers the frame
 * unless Stop or Cancel raised m_nDropBefore above that serial in the meantime. Stop also waits on
 * m_Idle for a render in progress, so after it the worker no longer reads the views; Cancel
 * returns at once.
 */
#include "ui/LiveRenderer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "framework/Services.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

namespace {

// Eight colours far apart in hue, none magenta or orange (the marked colours).
constexpr unsigned char kViewPalette[8][3] = {{40, 110, 255},  {40, 210, 70}, {240, 220, 30},
                                              {0, 210, 220},   {230, 40, 40}, {150, 80, 255},
                                              {255, 255, 255}, {120, 160, 60}};

void SetColour(unsigned char* pTo, const unsigned char* pColour) {
    pTo[0] = pColour[0];
    pTo[1] = pColour[1];
    pTo[2] = pColour[2];
}

} // namespace

// Intersects the request's rectangle with the synthesis window of all views, using long so that X0
// + width cannot overflow int. For example, a window at x 0 with width 100 and a request at x 40
// with width 200 leave x 40 with width 60.
bool ClipToSynthWindow(const std::vector<const CViewImage*>& views, LiveRequest& request) {
    int nX0 = 0, nY0 = 0, nWidth = 0, nHeight = 0;
    if (!ComputeSynthWindow(views, request.pose.cop, request.pose.P, &nX0, &nY0, &nWidth, &nHeight))
        return false;
    const long nLeft = std::max<long>(nX0, request.nX0);
    const long nBottom = std::max<long>(nY0, request.nY0);
    const long nRight = std::min<long>(long(nX0) + nWidth, long(request.nX0) + request.nWidth);
    const long nTop = std::min<long>(long(nY0) + nHeight, long(request.nY0) + request.nHeight);
    // Touching or disjoint rectangles have no area: false, and the request is left untouched.
    if (nRight <= nLeft || nTop <= nBottom)
        return false;
    request.nX0 = static_cast<int>(nLeft);
    request.nY0 = static_cast<int>(nBottom);
    request.nWidth = static_cast<int>(nRight - nLeft);
    request.nHeight = static_cast<int>(nTop - nBottom);
    return true;
}

const unsigned char* LiveViewColour(int nView) {
    // Casting to unsigned before the modulo keeps the index in 0..7, even for a negative nView.
    return kViewPalette[static_cast<unsigned>(nView) % 8u];
}

void PaintViewOverlay(SynthImage& image) {
    const size_t nCount = image.view.size();
    // Stopping at the shorter of view and rgb means a longer view map never writes past the
    // pixels.
    for (size_t i = 0; i < nCount && i * 3 + 2 < image.rgb.size(); ++i) {
        unsigned char* pRgb = &image.rgb[i * 3];
        const unsigned char nView = image.view[i];
        if (nView == SynthImage::kHole) {
            SetColour(pRgb, kDisoccludedColour);
        } else if (nView == SynthImage::kBridge) {
            SetColour(pRgb, kBridgeColour);
        } else {
            // The picture's brightness stays readable under the view's colour.
            const unsigned nGrey = (pRgb[0] * 77u + pRgb[1] * 150u + pRgb[2] * 29u) >> 8;
            const unsigned char* pView = LiveViewColour(nView);
            // Three parts view colour to two parts grey, divided by 5, so every channel stays
            // within a byte.
            for (int c = 0; c < 3; ++c)
                pRgb[c] = static_cast<unsigned char>((pView[c] * 3u + nGrey * 2u) / 5u);
        }
    }
}

void PaintSynthHoles(SynthImage& image) {
    // Only holes and bridges change, both to the disoccluded colour; every other pixel keeps the
    // picture's colour.
    const size_t nCount = image.view.size();
    for (size_t i = 0; i < nCount && i * 3 + 2 < image.rgb.size(); ++i)
        if (image.view[i] == SynthImage::kHole || image.view[i] == SynthImage::kBridge)
            SetColour(&image.rgb[i * 3], kDisoccludedColour);
}

ByteColour LiveUnwrittenColour(bool bMark) {
    // This is the colour of positions the warp leaves unwritten: the disoccluded colour when
    // marking, else black.
    return bMark ? ByteColour{kDisoccludedColour[0], kDisoccludedColour[1], kDisoccludedColour[2]}
                 : ByteColour{0, 0, 0};
}

CLiveRenderer::CLiveRenderer(QObject* pParent) : QObject(pParent) {}

CLiveRenderer::~CLiveRenderer() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bQuit = true;
        m_bPending = false;
    }
    // Waking every waiter lets Run see m_bQuit; join then waits for any render in progress to end.
    m_Wake.notify_all();
    if (m_Worker.joinable())
        m_Worker.join();
}

std::uint64_t CLiveRenderer::Request(const CViewImage* pSource, const LiveRequest& request) {
    // A null source becomes an empty list, which the other overload treats as nothing to render.
    return Request(pSource ? std::vector<const CViewImage*>{pSource}
                           : std::vector<const CViewImage*>(),
                   request);
}

std::uint64_t CLiveRenderer::Request(const std::vector<const CViewImage*>& views,
                                     const LiveRequest& request) {
    std::uint64_t nSerial;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Every request takes the next serial, even one with no views, so Stop and Cancel can drop
        // everything issued before them.
        nSerial = m_nNextSerial++;
        m_Pending = request;
        m_Pending.nSerial = nSerial;
        m_Views = views;
        // An empty list or a null first view leaves nothing pending, which also withdraws an
        // earlier request not yet started.
        m_bPending = !views.empty() && views.front() != nullptr;
        if (!m_Worker.joinable())
            m_Worker = std::thread([this] { Run(); });
    }
    m_Wake.notify_one();
    return nSerial;
}

void CLiveRenderer::Stop() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_bPending = false;
    // Every serial issued so far now falls below m_nDropBefore, so none of them is delivered, not
    // even one rendering now.
    m_nDropBefore = m_nNextSerial;
    // This waits for a render in progress, so on return the worker no longer reads the views
    // cleared below.
    m_Idle.wait(lock, [this] { return !m_bWorking; });
    m_Views.clear();
    m_bFrameReady = false;
}

void CLiveRenderer::Cancel() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bPending = false;
    m_nDropBefore = m_nNextSerial;
    // Also drops a frame finished but not yet taken; a render in progress ends without delivery,
    // and nothing here waits for it.
    m_bFrameReady = false;
}

bool CLiveRenderer::TakeFrame(LiveFrame& frame) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bFrameReady)
        return false;
    frame = std::move(m_Finished);
    m_bFrameReady = false;
    return true;
}

bool CLiveRenderer::IsBusy() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bPending || m_bWorking;
}

void CLiveRenderer::Run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_bQuit || m_bPending; });
        if (m_bQuit)
            return;
        // These copies are taken under the lock, so a Request during the render replaces m_Pending
        // and m_Views without touching the one being drawn.
        const LiveRequest request = m_Pending;
        const std::vector<const CViewImage*> views = m_Views;
        m_bPending = false;
        m_bWorking = true;
        lock.unlock();

        LiveFrame frame;
        frame.request = request;
        Render(views, frame);

        lock.lock();
        m_bWorking = false;
        // The frame is delivered only when no Stop or Cancel came after this request was made.
        const bool bDeliver = request.nSerial >= m_nDropBefore;
        if (bDeliver) {
            m_Finished = std::move(frame);
            m_bFrameReady = true;
        }
        // m_Idle is notified whether or not the frame is kept, so a Stop waiting for the render
        // returns.
        m_Idle.notify_all();
        if (bDeliver) {
            // FrameReady is emitted unlocked, so a receiver calling TakeFrame directly does not
            // block on the mutex.
            lock.unlock();
            emit FrameReady();
            lock.lock();
        }
    }
}

void CLiveRenderer::Render(const std::vector<const CViewImage*>& views, LiveFrame& frame) {
    const LiveRequest& request = frame.request;
    const auto start = std::chrono::steady_clock::now();
    // On the warp path only views.front() is used; Run wakes only when m_bPending is set, and
    // Request sets it only when that view is non-null.
    if (request.bSynthesis) {
        RenderSynthesis(views, frame);
    } else {
        // The worker's messages (a too costly move, "Too TINY") are counted in the frame's
        // report, never shown: a drag must not raise message boxes. The warp writes the
        // frame's bytes itself (the overlay included), never forming the doubles.
        CQuietScope quiet;
        CWarpedImage image(request.pose.cop, request.pose.P, *views.front(), request.nX0,
                           request.nY0, request.nWidth, request.nHeight, EWarpGrid::Colours,
                           LiveUnwrittenColour(request.bMarkDisoccluded), &request.options);
        frame.report = image.GetWarpReport();
        const unsigned char* pColours = image.GetColours();
        // Without colours the frame keeps empty bytes; otherwise width * height * 3 bytes are
        // copied out of the image.
        if (pColours)
            frame.bytes.assign(pColours, pColours + static_cast<size_t>(image.GetWidth()) *
                                                        image.GetHeight() * 3u);
    }
    // The timing covers either path, including the early returns of RenderSynthesis.
    frame.nWarpNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
}

void CLiveRenderer::RenderSynthesis(const std::vector<const CViewImage*>& views, LiveFrame& frame) {
    CQuietScope quiet;
    // frame.request is clipped below, while this copy keeps the request as it was made.
    const LiveRequest request = frame.request;
    const CViewImage& first = *views.front();
    // The zone is reported even when clipping or synthesis then leaves nothing to draw.
    frame.report.nZone = ClassifyEpipole(first.GetP(), first.GetCOP(), request.pose.cop,
                                         first.GetWidth() - 1, first.GetHeight() - 1)
                             .nZone;
    // Only the part of the view inside the whole synthesis's window is drawn (the rest is black,
    // as outside the seed warp's window): the fill would otherwise spread the border's colours
    // over the empty plane around the picture, at great cost.
    if (!ClipToSynthWindow(views, frame.request)) {
        // No overlap: a zero-sized request marks the frame as empty, with no bytes.
        frame.request.nWidth = frame.request.nHeight = 0;
        return;
    }
    const LiveRequest& clipped = frame.request;
    // Every view blended into the window; the image's bytes become the frame's (row 0 the bottom
    // row, as the seed warp's), the overlays painted over them here, off the GUI thread.
    SynthOptions options;
    // Holes are filled only when they are not to be marked, so marked holes stay visible to the
    // painting below.
    options.bFillHoles = !request.bMarkDisoccluded;
    SynthImage image;
    const bool bDrawn =
        Synthesize(views, request.pose.cop, request.pose.P, clipped.nX0, clipped.nY0,
                   clipped.nWidth, clipped.nHeight, options, image, frame.synthReport);
    // A failed synthesis is reported as too costly, and the frame is left without bytes.
    frame.report.bTooCostly = !bDrawn;
    if (!bDrawn)
        return;
    frame.drawn.resize(image.view.size());
    // A position counts as drawn when its view value is below kBridge.
    for (size_t i = 0; i < image.view.size(); ++i)
        frame.drawn[i] = image.view[i] < SynthImage::kBridge ? 1 : 0;
    // The view overlay takes precedence over hole marking; it paints holes and bridges itself.
    if (request.bViewOverlay)
        PaintViewOverlay(image);
    else if (request.bMarkDisoccluded)
        PaintSynthHoles(image);
    // The picture's buffer is moved into the frame rather than copied.
    frame.bytes = std::move(image.rgb);
}
