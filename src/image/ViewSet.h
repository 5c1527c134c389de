// Several reference views in one world, as the tools and the viewer open them.
//
// Inputs, each one of:
// - a stereo folder (a folder with calib.txt, im0.png and disp0.pfm): cam0 as ImportStereoFolder
//   gives it, and, when disp1.pfm is there, cam1: im1.png with disp1.pfm (x_left = x_right + d),
//   its centre at (baseline, 0, 0) in cam0's frame and its principal point cx1 from calib.txt's
//   cam1 line (cx + doffs without one);
// - a colour image (IsImageName) with its camera file (SidecarPathOf), which gives the
//   intrinsics, the depth map, the depth scale and the pose (position, rotation);
// - a data file, read by the data-file reader as it always was: a view of its own, never
//   combined with others.
//
// The world is the frame of the first view: it stands at the origin, unturned, exactly as
// ImportRgbd and ImportStereoFolder give it, and every other view's pose is taken relative to
// it (position R0^T (p - p0), rotation R0^T R, for the first view's pose p0, R0), so the moves
// (free, focus, camera, window) stay relative to the first view.
#pragma once

#include "image/RgbdImport.h"
#include "image/ViewImage.h"

#include <memory>
#include <string>
#include <vector>

struct ViewSetOptions {
    // Only the first view (cam0 of a stereo folder; the first input).
    bool bFirstViewOnly = false;
    // For a single colour image, as the tools' --depth, --camera and --intrinsics give them:
    // the depth map instead of the camera file's, another camera file, intrinsics without a
    // camera file (the camera file then is not read, and the view stands at the origin).
    std::string strDepth;
    std::string strCamera;
    bool bHasIntrinsics = false;
    PinholeIntrinsics intrinsics;
    // For every colour image: the depth scale instead of the camera file's (default 1).
    bool bHasDepthScale = false;
    double dDepthScale = 1.0;
};

struct LoadedView {
    std::unique_ptr<CViewImage> pImage;
    std::string strName;      // for messages and the status bar: the folder's "cam1", the image
    std::string strReference; // a captured colour image of this camera (im1.png for cam1), or ""
    ImportReport import;      // what the import found (not filled for a data file)
    bool bDataFile = false;   // read by the data-file reader (dataReport says how far)
    LoadReport dataReport;
};

// Opens the inputs as views, in order (a stereo folder gives cam0, then cam1). On failure views
// is left empty and report.strError is one line "FILE: fault"; on success report holds the
// first view's import figures. Returns report.bOk.
bool ImportViews(const std::vector<std::string>& inputs, const ViewSetOptions& options,
                 std::vector<LoadedView>& views, ImportReport& report);

// True for a folder holding calib.txt, im0.png or disp0.pfm.
bool IsStereoFolderPath(const std::string& strPath);
