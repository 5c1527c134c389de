// Loading of the viewer's sources: a data file, one imported view, or a view set (a stereo
// folder with the disparities of both views, or several colour images whose camera files place
// them in one world). The first view is the source: the one shown, and the one the moves are
// relative to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/ViewImage.h"

// What a load gives the view.
struct LoadedViewSet {
    // The views, the source first; a data file and a single imported view give one.
    std::vector<std::unique_ptr<CViewImage>> views;
    // A short name of each view, for the status bar ("im0", "im1"; an image's base name).
    std::vector<std::string> names;
    // The inputs as morrow-warp takes them back: the stereo folder once, or each colour image
    // (a data file: its path).
    std::vector<std::string> inputs;
    // True for a data file (the seed path); false for every imported source.
    bool bDataFile = false;
    // How a data file was read (meaningful with bDataFile).
    LoadReport dataReport;
    // One line naming the file and the fault, when the load failed.
    std::string strError;
};

// Whether the path names a stereo folder or its calib.txt.
bool IsStereoInput(const std::string& strPath);

// Loads paths as morrow-warp loads its sources, view for view the same images: one data file;
// one stereo folder (the folder or its calib.txt), which holds two views when disp1.pfm is there
// too (im1.png at (baseline, 0, 0) with cam1's intrinsics); or one or more colour images, each
// placed by its camera file (NAME.camera: intrinsics, depth map and optionally "position X Y Z"
// and "rotation" with nine numbers row by row, the columns the camera's right, up and forward
// axes in the world). Returns false with set.strError when nothing could be used; a data file that
// did not open is an error, one read in part is not (set.dataReport says what was missing).
bool LoadViewSet(const std::vector<std::string>& paths, LoadedViewSet& set);
