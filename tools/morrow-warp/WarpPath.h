// morrow-warp SOURCE --path POSES.csv (-o FRAMES/%05d.png | --video OUT.mp4): a camera path
// rendered in one process, the source loaded once and the warp's helper threads kept between
// frames. Each frame is exactly the image of the same camera given on its own (--free for the
// rx,ry,rz,px,py,pz layout), and a video gets those frames through the ffmpeg program.
#pragma once

#include "ToolArgs.h"
#include "WarpTool.h"

#include <string>

// The options --path FILE, --video FILE and --fps N; an empty string or the problem.
std::string ParsePathArg(const std::string& strArg, CArgCursor& cursor, WarpArgs& o);
// The checks of a path's command line; an empty string or the problem.
std::string CheckPathArgs(const WarpArgs& o);

// The name of frame nIndex from a pattern with one printf-style whole-number field (%d, %5d,
// %05d; %% is a percent sign). False for a pattern without exactly one such field.
bool FormatFrameName(const std::string& strPattern, long nIndex, std::string& strName);

// Renders and writes every pose of the trace; the exit code (the worst of the frames).
EExit RunWarpPath(const WarpArgs& o, WarpRun& run);

// WarpPathVideo.cpp: the ffmpeg program as a sink of raw RGB frames.
class CVideoPipe {
public:
    CVideoPipe() = default;
    ~CVideoPipe();
    CVideoPipe(const CVideoPipe&) = delete;
    CVideoPipe& operator=(const CVideoPipe&) = delete;

    // Whether an executable named ffmpeg is on PATH.
    static bool IsAvailable();
    // Starts ffmpeg writing strOut from nWidth x nHeight rgb24 frames at dFps. False with
    // strError.
    bool Open(const std::string& strOut, int nWidth, int nHeight, double dFps,
              std::string& strError);
    // One frame, rows top first, 3 bytes a pixel. False when ffmpeg has gone.
    bool Write(const unsigned char* pRgb, size_t nBytes);
    // Ends the input and waits for ffmpeg; false with strError when it failed.
    bool Close(std::string& strError);

private:
    int m_nFd = -1;
    int m_nPid = -1;
};
