// Sources and cameras for the bindings: files opened as the tools open them, arrays built into
// views, and the target cameras of the moves.
#pragma once

#include "Arrays.h"
#include "Render.h"
#include "image/RgbdImport.h"

#include <optional>

// A data file, a stereo folder (two views when it has disp1.pfm, unless bOneView), or colour
// images with their depth maps (strDepth, or the camera file's "depth" line) and intrinsics
// (given, or the camera file's: strCamera, or the image's name with the extension .camera),
// several of them placed by their camera files' poses; as morrow-warp opens its sources.
// SourceError with the tools' message when one cannot be read; a data file read only in part is
// kept, with strWarning saying so.
std::shared_ptr<PySource> OpenSource(const std::vector<std::string>& paths,
                                     const std::string& strDepth, const std::string& strCamera,
                                     const std::optional<std::vector<double>>& intrinsics,
                                     std::optional<double> depthScale, bool bOneView,
                                     std::string& strWarning);

// Camera settings of a view built from arrays, checked.
struct ArrayPose {
    bool bPose = false;
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double C[3] = {0, 0, 0};
};
// A pose as a 4 x 4 camera-to-world matrix [R C; 0 0 0 1] (R's columns the camera's right, up
// and forward axes in the world, C its centre), or None.
ArrayPose PoseFromObject(const py::handle& pose);
// Intrinsics as (fx, fy, cx, cy) or a 3 x 3 matrix [[fx, 0, cx], [0, fy, cy], [0, 0, 1]].
PinholeIntrinsics IntrinsicsFromObject(const py::handle& object);

// The target camera of a pose: the first view's camera turned from its own axes to R and moved
// to C (keeping its intrinsics), or a camera with the given intrinsics and frame size (its
// window then is that frame, 0..W-1 x 0..H-1). SourceError when the first view's pixel axes are
// skewed (a data file's may be): such a camera has no axes to turn.
PyCamera PoseCamera(const PySource& source, const ArrayPose& pose,
                    const std::optional<PinholeIntrinsics>& intrinsics, int nFrameWidth,
                    int nFrameHeight);
