// CLiveRenderer: the warps of live navigation on a worker thread. The view asks for a frame
// whenever the camera or the visible window changes; the newest request wins and requests that
// were overtaken before their warp started are dropped, so a fast drag never queues work. The
// GUI thread never waits for a warp (only Stop waits for the one in progress, before the source
// image goes away); a finished frame is announced by FrameReady and taken with TakeFrame, so
// the picture on the screen is always a whole warp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>

#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "warp/Navigation.h"
#include "warp/WarpOptions.h"

// One frame to render: the camera, the window of its image plane (plane columns nX0 ..
// nX0 + nWidth - 1, rows nY0 .. nY0 + nHeight - 1) and whether positions that no triangle wrote
// are shown in kDisoccludedColour instead of black.
//
// With bSynthesis the frame is the synthesis from every view of the set (morrow-warp's default
// for imported sources): holes are filled unless bMarkDisoccluded, which shows the positions no
// view saw (and those only bridges over depth edges covered) in kDisoccludedColour instead. With
// bViewOverlay every position is tinted with the colour of the view it came from
// (LiveViewColour), holes in kDisoccludedColour and bridge-only positions in kBridgeColour.
// Without bSynthesis the first view is warped by the seed raster and bViewOverlay is ignored.
struct LiveRequest {
    CameraPose pose;
    int nX0 = 0, nY0 = 0, nWidth = 0, nHeight = 0;
    bool bMarkDisoccluded = false;
    bool bSynthesis = false;
    bool bViewOverlay = false;
    WarpOptions options;       // the settings of the seed raster's warp (the view's)
    std::uint64_t nSerial = 0; // set by Request
};

// A finished frame: the display bytes of the window (nWidth x nHeight pixels of red, green, blue,
// row 0 first; empty when the window could not be warped) and how its warp went.
// A synthesized frame covers the part of the requested window inside the whole synthesis's window
// (request holds that part; 0 x 0 with no bytes when nothing of the picture is in view) and has
// its report in synthReport; report then holds only bTooCostly (the
// synthesis drew nothing: over its budget, out of memory or a bad window) and the zone of the
// camera's epipole in the first view.
struct LiveFrame {
    LiveRequest request;
    std::vector<unsigned char> bytes;
    // A synthesized frame's drawn positions (1 where a view saw a surface, 0 where the fill drew
    // or nothing did), for the scores against a captured view; empty for the seed raster.
    std::vector<unsigned char> drawn;
    WarpReport report;
    SynthReport synthReport;
    long long nWarpNanoseconds = 0;
};

// Magenta: no scene colour is meant to look like it, and it is visible on black and white alike.
constexpr unsigned char kDisoccludedColour[3] = {255, 0, 255};
// Orange: positions that only bridges over depth edges covered, in the per-view overlay.
constexpr unsigned char kBridgeColour[3] = {255, 150, 0};
// Narrows the request's window to the window of the whole synthesis of its camera from the views
// (ComputeSynthWindow); false, the request unchanged, when they do not meet.
bool ClipToSynthWindow(const std::vector<const CViewImage*>& views, LiveRequest& request);
// The per-view overlay's colour of view nView (a fixed palette of eight, repeated beyond).
const unsigned char* LiveViewColour(int nView);
// The per-view overlay over a synthesized image: each seen position's colour mixed with its
// view's colour, holes and bridge-only positions in their marked colours.
void PaintViewOverlay(SynthImage& image);
// The disocclusion overlay over a synthesized image drawn without the fill: the positions no
// view saw a surface at in kDisoccludedColour.
void PaintSynthHoles(SynthImage& image);

// The colour a live frame's warp into bytes gives the positions no triangle wrote: with bMark
// kDisoccludedColour, black otherwise (the whole warp's bytes).
ByteColour LiveUnwrittenColour(bool bMark);

class CLiveRenderer : public QObject {
    Q_OBJECT
public:
    explicit CLiveRenderer(QObject* pParent = nullptr);
    // Stops the worker (waiting for a warp in progress).
    ~CLiveRenderer() override;

    // Asks for a frame of pSource (which must stay alive until Stop, or until a later request
    // names another source and this one's frame has been delivered or dropped). Returns the
    // request's serial number; a later request overtakes this one.
    std::uint64_t Request(const CViewImage* pSource, const LiveRequest& request);
    // The same for a view set (views[0] is the source; all stay alive as pSource above). The
    // seed raster warps views[0] alone.
    std::uint64_t Request(const std::vector<const CViewImage*>& views, const LiveRequest& request);
    // Drops any request not yet started and waits for the warp in progress to end; afterwards no
    // source is in use and no frame is pending. Called before the source image is replaced.
    void Stop();
    // Drops any request not yet started and the frame of the warp in progress without waiting
    // for it: that warp runs to its end on the worker (a later request waits for it), and its
    // frame is never delivered. The sources stay in use until then (Stop before they go).
    void Cancel();
    // Moves the newest finished frame into frame and returns true, or returns false when there is
    // none since the last call.
    bool TakeFrame(LiveFrame& frame);
    // Whether a request is waiting or being warped.
    bool IsBusy() const;

signals:
    // A frame has finished (sent from the worker thread; connections to GUI objects are queued).
    void FrameReady();

private:
    void Run();
    // The frame of a request (on the worker, without the lock).
    static void Render(const std::vector<const CViewImage*>& views, LiveFrame& frame);
    static void RenderSynthesis(const std::vector<const CViewImage*>& views, LiveFrame& frame);

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake; // a request, or the end
    std::condition_variable m_Idle; // the worker finished a warp
    std::thread m_Worker;
    bool m_bQuit = false;
    bool m_bPending = false;
    bool m_bWorking = false;
    bool m_bFrameReady = false;
    std::vector<const CViewImage*> m_Views;
    LiveRequest m_Pending;
    LiveFrame m_Finished;
    std::uint64_t m_nNextSerial = 1;
    std::uint64_t m_nDropBefore = 0; // frames of requests older than this are not delivered
};
