#include "ui/ViewSetLoad.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "image/ImportSteps.h"
#include "image/RgbdImport.h"

namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& strPath) {
    const fs::path path(strPath);
    return path.filename() == "calib.txt" ? path.parent_path().string() : strPath;
}

bool Exists(const std::string& strPath) {
    return ::access(strPath.c_str(), F_OK) == 0;
}

// The second view of a stereo folder: im1.png with disp1.pfm at (baseline, 0, 0) with cam1's
// intrinsics, so that x_left = x_right + d holds for disp1 (morrow-warp's import of it).
bool ImportSecondStereoView(const std::string& strFolder, CViewImage& image,
                            std::string& strError) {
    const std::string strCalib = strFolder + "/calib.txt";
    StereoCalib calib;
    std::string strFault;
    if (!ReadStereoCalib(strCalib, calib, strFault)) {
        strError = strCalib + ": " + strFault;
        return false;
    }
    ImportReport report;
    if (!ImportStereoCamera(strFolder, calib, 1, image, report)) {
        strError = report.strError;
        return false;
    }
    return true;
}

// A colour image with its camera file (intrinsics, depth map, and the pose that places it in
// the world).
bool ImportPosedImage(const std::string& strColour, CViewImage& image, std::string& strError) {
    const std::string strCamera = SidecarPathOf(strColour);
    CameraSidecar sidecar;
    if (!ReadCameraSidecar(strCamera, sidecar, strError))
        return false;
    if (sidecar.strDepth.empty()) {
        strError = strCamera + ": names no depth map (a line \"depth FILE\")";
        return false;
    }
    RgbdInput input;
    input.strColour = strColour;
    input.strDepth = SidecarDepthPath(strCamera, sidecar);
    input.intrinsics = sidecar.intrinsics;
    input.dDepthScale = sidecar.bHasDepthScale ? sidecar.dDepthScale : 1.0;
    input.pose = sidecar.pose;
    ImportReport report;
    if (!ImportRgbd(input, image, report)) {
        strError = report.strError;
        return false;
    }
    return true;
}

std::string BaseName(const std::string& strPath) {
    return fs::path(strPath).stem().string();
}

bool LoadViews(const std::vector<std::string>& paths, LoadedViewSet& set) {
    set = LoadedViewSet();
    if (paths.empty()) {
        set.strError = "no file given";
        return false;
    }
    if (paths.size() == 1 && IsStereoInput(paths[0])) {
        const std::string strFolder = FolderOf(paths[0]);
        auto pFirst = std::make_unique<CViewImage>();
        ImportReport report;
        if (!ImportStereoFolder(strFolder, *pFirst, report)) {
            set.strError = report.strError;
            return false;
        }
        set.views.push_back(std::move(pFirst));
        set.names = {"im0"};
        set.inputs = {strFolder};
        if (Exists(strFolder + "/disp1.pfm")) {
            auto pSecond = std::make_unique<CViewImage>();
            if (!ImportSecondStereoView(strFolder, *pSecond, set.strError))
                return false;
            set.views.push_back(std::move(pSecond));
            set.names.push_back("im1");
        }
        return true;
    }
    bool bImages = true;
    for (const std::string& strPath : paths)
        bImages = bImages && IsImageName(strPath);
    if (bImages) {
        for (const std::string& strPath : paths) {
            auto pView = std::make_unique<CViewImage>();
            if (!ImportPosedImage(strPath, *pView, set.strError))
                return false;
            set.views.push_back(std::move(pView));
            set.names.push_back(BaseName(strPath));
            set.inputs.push_back(strPath);
        }
        return true;
    }
    if (paths.size() != 1) {
        set.strError = "several files open together only as colour images with camera files";
        return false;
    }
    set.bDataFile = true;
    auto pImage = std::make_unique<CViewImage>(paths[0].c_str(), &set.dataReport);
    if (!set.dataReport.bOpened) {
        set.strError = paths[0] + ": cannot open the data file";
        return false;
    }
    set.views.push_back(std::move(pImage));
    set.names = {BaseName(paths[0])};
    set.inputs = {paths[0]};
    return true;
}
} // namespace

bool IsStereoInput(const std::string& strPath) {
    const std::string strFolder = FolderOf(strPath);
    std::error_code error;
    return fs::is_directory(strFolder, error) && Exists(strFolder + "/calib.txt");
}

bool LoadViewSet(const std::vector<std::string>& paths, LoadedViewSet& set) {
    if (LoadViews(paths, set))
        return true;
    // Nothing of a set that failed in part is used.
    const std::string strError = set.strError;
    set = LoadedViewSet();
    set.strError = strError;
    return false;
}
