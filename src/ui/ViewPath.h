// The state of Camera > Record Path and Camera > Play Path in the view (MorrowViewPath.cpp).
//
// A recording holds one line of free-move numbers (relative to the source, the layout
// rx,ry,rz,px,py,pz that morrow-warp --path reads) for each live frame shown with a new camera.
// While it runs, every camera navigation moves to is replaced by the camera its free-move numbers
// build (BuildPoseTraceCamera, as morrow-warp --path builds it), a change of rounding only, so that
// the recorded file renders the very frames the view showed. A playback holds the cameras of a
// pose-trace file and the next one to show.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QString>

#include "warp/Navigation.h"

class QTimer;
class CViewImage;

struct CViewPath {
    // Recording.
    bool bRecording = false;
    const CViewImage* pRecordSource = nullptr; // the source the numbers are relative to
    std::vector<std::array<double, 6>> rows;
    // The cameras navigation was given lately with the numbers that built them (newest last, a
    // few dozen): a frame shown is one of them, and reading the numbers off its matrix again
    // would not always give numbers that build it bit for bit.
    struct Built {
        CameraPose pose;
        std::array<double, 6> values;
    };
    std::vector<Built> built;
    CameraPose lastRecorded{};
    bool bHasLastRecorded = false;
    int nLeftOut = 0; // frames whose camera is no turn of the source's (other intrinsics)

    // Playback.
    bool bPlaying = false;
    const CViewImage* pPlaySource = nullptr;
    QString strPlayName;
    std::vector<CameraPose> cameras;
    size_t nNext = 0; // the index of the next camera to move to
    QTimer* pTimer = nullptr;
};
