// The comparison of the picture on the screen with the image its camera captured: the window of
// the target plane that is shown is placed into the captured frame (PlaceWindow), scored
// (ScorePicture: PSNR over the whole frame and over the drawn positions, SSIM) and turned into
// the error heat map (BuildErrorImage), on a worker thread so that a large frame never holds up
// the GUI. The newest request wins; a finished result is announced by Ready and taken with
// TakeResult, tagged with the id of the picture it belongs to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>

#include "synth/Metrics.h"

// Which compare mode the view draws (View > Compare).
enum class ECompareMode { Off, Flicker, Wipe, SideBySide, Difference };

// A picture on the screen: the window (grid order) whose position (0, 0) is plane position
// (nX0, nY0), and which of its positions were drawn (one byte a position; empty when that is not
// known, and every position counts as drawn).
struct CompareInput {
    std::uint64_t nId = 0;
    RgbPicture window;
    std::vector<unsigned char> drawn;
    int nX0 = 0, nY0 = 0;
    std::shared_ptr<const RgbPicture> pReference; // the captured frame of the same camera
};

struct CompareResult {
    std::uint64_t nId = 0;
    bool bOk = false; // false: the window could not be placed or scored
    bool bDrawnKnown = false;
    // Whether the window covers the whole captured frame (otherwise the frame's positions
    // outside it count as black, as with morrow-warp --window).
    bool bWholeFrame = false;
    QualityScores scores; // of the placed window against the reference
    RgbPicture heat;      // the error map of the frame (the reference's size), no legend
};

// Scores input as morrow-warp --reference scores its result (the same functions, the same
// placement) and builds the heat map of --error-image without its legend.
CompareResult CompareWithReference(const CompareInput& input);

// The legend of the heat map's colour scale, as --error-image draws it beneath the map: a
// picture kErrorLegendRows rows high (built once).
const RgbPicture& CompareLegend();

class CCompareWorker : public QObject {
    Q_OBJECT
public:
    explicit CCompareWorker(QObject* pParent = nullptr);
    // Waits for the comparison in progress.
    ~CCompareWorker() override;
    // Asks for the comparison of input; a later request overtakes this one.
    void Request(CompareInput input);
    // Moves the newest finished result into result; false when there is none since the last call.
    bool TakeResult(CompareResult& result);

signals:
    void Ready(); // sent from the worker thread

private:
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::thread m_Worker;
    bool m_bQuit = false;
    bool m_bPending = false;
    bool m_bReady = false;
    CompareInput m_Pending;
    CompareResult m_Finished;
};
