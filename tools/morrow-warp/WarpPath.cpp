// A camera path in one process: the pose trace read, each pose warped with the same step that
// warps a single move, the frames written as images or piped to a video, a progress bar on a
// terminal.
#include "WarpPath.h"

#include "ToolOutput.h"
#include "ToolText.h"
#include "WarpPrint.h"
#include "framework/Services.h"
#include "image/ImageFiles.h"
#include "warp/PoseTrace.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Makes the folders above a file (mkdir -p of its folder); false when one cannot be made.
bool MakeParentFolders(const std::string& strFile) {
    for (size_t nSlash = strFile.find('/', 1); nSlash != std::string::npos;
         nSlash = strFile.find('/', nSlash + 1)) {
        const std::string strDir = strFile.substr(0, nSlash);
        if (::mkdir(strDir.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The bar on stderr, redrawn in place: only for a person watching a terminal.
void DrawProgress(size_t nDone, size_t nTotal, double dSeconds) {
    const int kWidth = 30;
    const int nFilled = static_cast<int>(kWidth * nDone / (nTotal ? nTotal : 1));
    char szBar[kWidth + 1];
    for (int k = 0; k < kWidth; ++k)
        szBar[k] = k < nFilled ? '#' : '.';
    szBar[kWidth] = '\0';
    const double dFps = dSeconds > 0.0 ? static_cast<double>(nDone) / dSeconds : 0.0;
    std::fprintf(stderr, "\r[%s] %zu/%zu frames, %.1f frames/s", szBar, nDone, nTotal, dFps);
    if (nDone == nTotal)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void AddMessages(const std::vector<WarpReport::Message>& from,
                 std::vector<WarpReport::Message>& to) {
    for (const WarpReport::Message& message : from) {
        bool bFound = false;
        for (WarpReport::Message& known : to)
            if (known.strText == message.strText) {
                known.nCount += message.nCount;
                bFound = true;
            }
        if (!bFound)
            to.push_back(message);
    }
}

// The frame's colours with the rows top first, as a video takes them.
void TopFirstRows(const CViewImage& image, std::vector<unsigned char>& rgb) {
    const size_t nRow = static_cast<size_t>(image.GetWidth()) * 3;
    std::vector<unsigned char> bottomFirst(nRow * static_cast<size_t>(image.GetHeight()));
    image.WriteDisplayBytes(bottomFirst.data());
    rgb.resize(bottomFirst.size());
    for (int y = 0; y < image.GetHeight(); ++y)
        std::memcpy(rgb.data() + static_cast<size_t>(image.GetHeight() - 1 - y) * nRow,
                    bottomFirst.data() + static_cast<size_t>(y) * nRow, nRow);
}

// Encodes and writes frames on a thread of its own while the next frame is warped: the PNG
// encoder and the file system take about as long as the warp. At most two frames wait.
class CFrameWriter {
public:
    CFrameWriter() : m_thread([this] { Loop(); }) {}
    ~CFrameWriter() { Finish(); }
    // Queues a frame; false when an earlier frame could not be written (m_strFailed names it).
    bool Add(std::shared_ptr<const CViewImage> pImage, const std::string& strName) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_queue.size() < 2 || !m_strFailed.empty(); });
        if (!m_strFailed.empty())
            return false;
        m_queue.push_back({std::move(pImage), strName});
        m_ready.notify_one();
        return true;
    }
    // Writes what is queued and stops; the name of the first frame that failed, or empty.
    std::string Finish() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
            m_ready.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_strFailed;
    }

private:
    struct Job {
        std::shared_ptr<const CViewImage> pImage;
        std::string strName;
    };
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Job> m_queue;
    bool m_bDone = false;
    std::string m_strFailed;
    std::thread m_thread;

    void Loop() {
        bool bFirst = true;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_bDone; });
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            const bool bOk = (!bFirst || MakeParentFolders(job.strName)) &&
                             WriteImageFile(*job.pImage, job.strName.c_str());
            bFirst = false;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!bOk && m_strFailed.empty())
                m_strFailed = job.strName;
            m_room.notify_one();
        }
    }
};

// The synthesized colours as an image the writers take (the bytes -o writes for the move).
std::unique_ptr<CViewImage> SynthFrame(const SynthOutcome& s) {
    auto pImage = std::make_unique<CViewImage>();
    pImage->SetWidth(s.image.nWidth);
    pImage->SetHeight(s.image.nHeight);
    unsigned char* pColours = new unsigned char[s.image.rgb.size()];
    std::memcpy(pColours, s.image.rgb.data(), s.image.rgb.size());
    pImage->SetColours(pColours);
    pImage->SetCamera(s.cop, s.P);
    return pImage;
}

struct PathTally {
    size_t nWritten = 0, nFailed = 0;
    std::vector<WarpReport::Message> messages;
    EExit worst = EExit::Ok;
    void Fail(EExit exit) {
        ++nFailed;
        if (static_cast<int>(exit) > static_cast<int>(worst))
            worst = exit;
    }
};

void PrintSummary(const WarpArgs& o, size_t nFrames, const PathTally& tally, double dSeconds) {
    const double dFps = dSeconds > 0.0 ? static_cast<double>(tally.nWritten) / dSeconds : 0.0;
    const std::string strWhere = !o.strVideo.empty() ? o.strVideo : o.strOut;
    if (o.bJson) {
        std::string strMessages = "[";
        for (size_t i = 0; i < tally.messages.size(); ++i)
            strMessages += (i ? ", " : "") + std::string("{\"text\": ") +
                           JsonString(tally.messages[i].strText) +
                           ", \"count\": " + std::to_string(tally.messages[i].nCount) + "}";
        std::printf("{\"frames\": %zu, \"written\": %zu, \"failed\": %zu, \"seconds\": %s, "
                    "\"fps\": %s, \"messages\": %s]}\n",
                    nFrames, tally.nWritten, tally.nFailed, FormatNumber(dSeconds, true).c_str(),
                    FormatNumber(dFps, true).c_str(), strMessages.c_str());
        return;
    }
    std::printf("Wrote %zu of %zu frames (%s) in %.2f s, %.1f frames/s\n", tally.nWritten, nFrames,
                strWhere.c_str(), dSeconds, dFps);
    PrintMessageCounts(tally.messages);
}

// Reads the pose trace of --path and checks that its frames can be written: ffmpeg for a video,
// and no frame or video one of the inputs (the pose trace among them) or another output.
EExit ReadPath(const WarpArgs& o, const WarpRun& run, PoseTrace& trace) {
    std::string strError;
    if (!ReadPoseTrace(o.strPosePath, trace, strError)) {
        std::fprintf(stderr, "morrow-warp: %s\n", strError.c_str());
        return EExit::BadInput;
    }
    if (!o.strVideo.empty() && !CVideoPipe::IsAvailable()) {
        std::fprintf(stderr, "morrow-warp: --video needs the ffmpeg program, which is not "
                             "installed (apt-get install ffmpeg); -o FRAMES/%%05d.png writes "
                             "the frames as images instead\n");
        return EExit::BadArguments;
    }
    std::vector<std::string> outputs = {o.strVideo};
    for (size_t i = 0; i < trace.rows.size() && !o.strOut.empty(); ++i) {
        outputs.emplace_back();
        FormatFrameName(o.strOut, static_cast<long>(i), outputs.back());
    }
    std::vector<std::string> inputs = run.inputs;
    inputs.push_back(o.strPosePath);
    if (!CheckOutputsApart(outputs, inputs, &strError)) {
        std::fprintf(stderr, "morrow-warp: %s (nothing was written)\n", strError.c_str());
        return EExit::BadArguments;
    }
    return EExit::Ok;
}

// Opens the video at the first frame: every frame of a video has its window (or --window's),
// which becomes the window of the frames that follow. False (said on stderr) when it cannot.
bool OpenPathVideo(const WarpArgs& o, const WarpRun& run, bool bSynth, const CViewImage& image,
                   WarpArgs& frame, CVideoPipe& video) {
    const int nXOff = bSynth ? run.pSynth->report.nXOff : image.GetWarpReport().nXOff;
    const int nYOff = bSynth ? run.pSynth->report.nYOff : image.GetWarpReport().nYOff;
    frame.bWindow = true;
    const int window[4] = {nXOff, nYOff, image.GetWidth(), image.GetHeight()};
    if (!o.bWindow)
        std::memcpy(frame.window, window, sizeof window);
    std::string strError;
    if (!video.Open(o.strVideo, frame.window[2], frame.window[3], o.dFps, strError)) {
        std::fprintf(stderr, "morrow-warp: %s: %s\n", o.strVideo.c_str(), strError.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string ParsePathArg(const std::string& strArg, CArgCursor& cursor, WarpArgs& o) {
    const char* pszValue = cursor.TakeNext();
    if (!pszValue)
        return strArg + (strArg == "--fps" ? " needs a number" : " needs a file name");
    if (strArg == "--path")
        o.strPosePath = pszValue;
    else if (strArg == "--video")
        o.strVideo = pszValue;
    else if (!ParseNumber(pszValue, &o.dFps) || !(o.dFps > 0.0) || o.dFps > 1000.0)
        return "--fps needs a number above 0 (at most 1000)";
    return std::string();
}

std::string CheckPathArgs(const WarpArgs& o) {
    if (o.strPosePath.empty())
        return "--video and --fps go with --path POSES.csv";
    if (o.mode != EWarpMode::None)
        return "--path gives the cameras: leave out --source, --free, --focus and --camera";
    if (o.bHint || !o.strRgbdOut.empty())
        return "--path writes frames: leave out --hint and --rgbd-out";
    if (o.strOut.empty() && o.strVideo.empty())
        return "--path needs -o FRAMES/%05d.png (a name with a frame number) or --video OUT.mp4";
    if (!o.strOut.empty() && !IsWritableColourOutput(o.strOut))
        return "-o " + o.strOut + ": frames are written as .png or .bmp";
    std::string strName;
    if (!o.strOut.empty() && !FormatFrameName(o.strOut, 0, strName))
        return "-o \"" + o.strOut +
               "\": a path's frames need one number field in the name, as frames/%05d.png";
    return std::string();
}

bool FormatFrameName(const std::string& strPattern, long nIndex, std::string& strName) {
    strName.clear();
    int nFields = 0;
    for (size_t i = 0; i < strPattern.size(); ++i) {
        if (strPattern[i] != '%') {
            strName += strPattern[i];
            continue;
        }
        if (i + 1 < strPattern.size() && strPattern[i + 1] == '%') {
            strName += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        const bool bZero = j < strPattern.size() && strPattern[j] == '0';
        int nWidth = 0;
        while (j < strPattern.size() && std::isdigit(static_cast<unsigned char>(strPattern[j])) &&
               nWidth < 100)
            nWidth = nWidth * 10 + (strPattern[j++] - '0');
        if (j >= strPattern.size() || strPattern[j] != 'd' || nWidth > 20 || ++nFields > 1)
            return false;
        std::string strNumber = std::to_string(nIndex);
        while (static_cast<int>(strNumber.size()) < nWidth)
            strNumber.insert(0, 1, bZero ? '0' : ' ');
        strName += strNumber;
        i = j;
    }
    return nFields == 1;
}

EExit RunWarpPath(const WarpArgs& o, WarpRun& run) {
    PoseTrace trace;
    if (const EExit bad = ReadPath(o, run, trace); bad != EExit::Ok)
        return bad;
    const bool bVideo = !o.strVideo.empty();
    std::string strError;
    // Every frame is the single move of its camera: the same steps, with the camera in full.
    WarpArgs frame = o;
    frame.mode = EWarpMode::Pose;
    if (const EExit bad = CheckRaster(frame, run); bad != EExit::Ok)
        return bad;
    const bool bSynth = UsesSynthesis(frame, run);
    CVideoPipe video;
    std::vector<unsigned char> rgb;
    PathTally tally;
    const bool bProgress = ::isatty(2) && !o.bJson;
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    CMessageScope scope; // each message shown once for the whole path
    CFrameWriter writer;
    for (size_t i = 0; i < trace.rows.size(); ++i) {
        BuildPoseTraceCamera(trace.eLayout, trace.rows[i].values, *run.pSource, frame.cop, frame.P);
        if (o.strOut.empty())
            frame.strOut = o.strVideo + " frame " + std::to_string(i);
        else
            FormatFrameName(o.strOut, static_cast<long>(i), frame.strOut);
        const EExit warped = bSynth ? RunWarpSynthesis(frame, run) : RunWarpMove(frame, run);
        if (warped != EExit::Ok) {
            tally.Fail(warped);
            if (bVideo && !rgb.empty()) // the video keeps its timing: a black frame
                video.Write(std::vector<unsigned char>(rgb.size(), 0).data(), rgb.size());
            continue;
        }
        if (bSynth)
            run.pWarped = SynthFrame(*run.pSynth);
        const CViewImage& image = *run.pWarped;
        AddMessages(image.GetWarpReport().messages, tally.messages);
        if (bVideo) {
            if (rgb.empty() && !OpenPathVideo(o, run, bSynth, image, frame, video))
                return EExit::CannotWrite;
            TopFirstRows(image, rgb);
            if (!video.Write(rgb.data(), rgb.size()))
                break; // ffmpeg stopped: Close says why
        }
        if (!o.strOut.empty() && !writer.Add(std::move(run.pWarped), frame.strOut))
            break; // a frame could not be written: Finish says which
        ++tally.nWritten;
        if (bProgress)
            DrawProgress(i + 1, trace.rows.size(), seconds());
    }
    if (const std::string strFailed = writer.Finish(); !strFailed.empty()) {
        std::fprintf(stderr, "morrow-warp: %s: cannot write the image\n", strFailed.c_str());
        return EExit::CannotWrite;
    }
    if (bVideo && !video.Close(strError)) {
        std::fprintf(stderr, "morrow-warp: %s: %s\n", o.strVideo.c_str(), strError.c_str());
        return EExit::CannotWrite;
    }
    PrintSummary(o, trace.rows.size(), tally, seconds());
    if (tally.worst != EExit::Ok)
        return tally.worst;
    return run.loadStatus;
}
