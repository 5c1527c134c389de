// Loading of the viewer's sources: a data file, one imported view, or a view set (a stereo
// folder with the disparities of both views, or several colour images whose camera files place
// them in one world). The first view is the source: the one shown, and the one the moves are
// relative to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/RgbdImport.h"
#include "image/ViewImage.h"
#include "synth/Metrics.h"

// What a load gives the view.
struct LoadedViewSet {
    // The views, the source first; a data file and a single imported view give one.
    std::vector<std::unique_ptr<CViewImage>> views;
    // A short name of each view, for the status bar ("cam0", "cam1"; an image's base name).
    std::vector<std::string> names;
    // The inputs as morrow-warp takes them back: each stereo folder (not its calib.txt), colour
    // image or data file.
    std::vector<std::string> inputs;
    // What the import of each view found (unknown depths filled, points at infinity, depth
    // range), as the views; empty for a data file.
    std::vector<ImportReport> imports;
    // True for a data file (the seed path); false for every imported source.
    bool bDataFile = false;
    // How a data file was read (meaningful with bDataFile).
    LoadReport dataReport;
    // The captured image of each view's camera (a stereo folder's im0.png and im1.png, a colour
    // image itself), as the compare modes show it: one a view, 0 x 0 where there is none (a data
    // file) or it could not be read, which referenceProblems then names ("PATH: fault").
    std::vector<RgbPicture> references;
    std::vector<std::string> referenceNames; // the file name of each ("im1.png"; "" for none)
    std::vector<std::string> referenceProblems;
    // One line naming the file and the fault, when the load failed.
    std::string strError;
};

// Whether the path names a stereo folder or its calib.txt.
bool IsStereoInput(const std::string& strPath);

// Loads paths as morrow-warp loads its sources (the importer's view sets), view for view the same
// images: one data file; stereo folders (the folder or its calib.txt: cam0, and cam1 when
// disp1.pfm is there too); colour images, each with its camera file (intrinsics, depth map and
// pose). The first view stands at the origin and the others are placed relative to it. Returns
// false with set.strError when nothing could be used; a data file that did not open is an
// error, one read in part is not (set.dataReport says what was missing).
bool LoadViewSet(const std::vector<std::string>& paths, LoadedViewSet& set);
