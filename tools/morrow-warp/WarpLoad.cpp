// The source of morrow-warp: a data file, a stereo folder, or a colour image with its depth map.
#include "ToolText.h"
#include "WarpTool.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"
#include "image/ViewSet.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tells the user how the data file went; BadInput when anything is wrong with it.
EExit ReportLoad(const std::string& strPath, const LoadReport& report) {
    if (!report.bOpened) {
        std::fprintf(stderr, "morrow-warp: %s: cannot open the data file\n", strPath.c_str());
        return EExit::BadInput;
    }
    EExit result = EExit::Ok;
    if (report.bBadToken) {
        std::fprintf(stderr,
                     "morrow-warp: %s: a token that is not a number after %ld of %ld numbers; "
                     "the rest of the file is ignored\n",
                     strPath.c_str(), report.nNumbersRead, kDataFileNumbers);
        result = EExit::BadInput;
    } else if (!report.IsComplete()) {
        std::fprintf(stderr, "morrow-warp: %s: incomplete after %ld of %ld numbers\n",
                     strPath.c_str(), report.nNumbersRead, kDataFileNumbers);
        result = EExit::BadInput;
    }
    if (report.nRecordsOutside > 0) {
        std::fprintf(stderr, "morrow-warp: %s: %ld records outside the 200 x 200 grid ignored\n",
                     strPath.c_str(), report.nRecordsOutside);
        result = EExit::BadInput;
    }
    return result;
}

// A folder with a stereo pair's files in it (any of them: the import names what is missing).
// Any other folder is refused as a data file, as before.
bool IsStereoFolder(const std::string& strPath) {
    struct stat info;
    if (::stat(strPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    for (const char* pszName : {"/calib.txt", "/im0.png", "/disp0.pfm"})
        if (::access((strPath + pszName).c_str(), F_OK) == 0)
            return true;
    return false;
}

// The files a view was read from, for the check that no output overwrites one of them: a stereo
// folder's camera files, or the colour image, its camera file and the depth map it names.
void AddViewFiles(const WarpArgs& o, const std::string& strInput, WarpRun& run) {
    if (IsStereoFolderPath(strInput)) {
        const std::string strBase = strInput + (strInput.back() == '/' ? "" : "/");
        for (const char* pszName : {"calib.txt", "im0.png", "disp0.pfm", "im1.png", "disp1.pfm"})
            run.inputs.push_back(strBase + pszName);
        return;
    }
    run.inputs.push_back(strInput);
    const std::string strCamera =
        o.strCamera.empty() || !o.moreSources.empty() ? SidecarPathOf(strInput) : o.strCamera;
    run.inputs.push_back(strCamera);
    if (!o.strDepth.empty()) {
        run.inputs.push_back(o.strDepth);
        return;
    }
    CameraSidecar sidecar;
    std::string strError;
    if (::access(strCamera.c_str(), F_OK) == 0 && ReadCameraSidecar(strCamera, sidecar, strError))
        run.inputs.push_back(SidecarDepthPath(strCamera, sidecar));
}

// Every imported source as views of one world, the first one's frame (ImportViews): run.pSource
// the first view, the others in run.moreViews (--one-view: the first alone; a stereo folder with
// both disparities is two views).
EExit ImportViewSources(const WarpArgs& o, WarpRun& run) {
    std::vector<std::string> sources = {o.strData};
    sources.insert(sources.end(), o.moreSources.begin(), o.moreSources.end());
    ViewSetOptions options;
    options.bFirstViewOnly = o.bOneView;
    options.strDepth = o.strDepth;
    options.strCamera = o.strCamera;
    options.bHasIntrinsics = o.bIntrinsics;
    options.intrinsics = {o.intrinsics[0], o.intrinsics[1], o.intrinsics[2], o.intrinsics[3]};
    options.bHasDepthScale = o.bDepthScale;
    options.dDepthScale = o.dDepthScale;
    for (const std::string& strSource : sources)
        AddViewFiles(o, strSource, run);
    std::vector<LoadedView> views;
    ImportReport report;
    if (!ImportViews(sources, options, views, report)) {
        std::fprintf(stderr, "morrow-warp: %s\n", report.strError.c_str());
        return EExit::BadInput;
    }
    for (LoadedView& view : views) {
        const ImportReport& r = view.import;
        if (!o.bJson)
            std::printf("Imported %s: %d x %d, depth %s to %s, %ld samples of unknown depth "
                        "filled, %ld at infinity\n",
                        view.strName.c_str(), r.nWidth, r.nHeight,
                        FormatNumber(r.dNearest, false).c_str(),
                        FormatNumber(r.dFarthest, false).c_str(), r.nUnknown, r.nAtInfinity);
        run.viewNames.push_back(view.strName);
        if (run.pSource)
            run.moreViews.push_back(std::move(view.pImage));
        else
            run.pSource = std::move(view.pImage);
    }
    run.bImported = true;
    return EExit::Ok;
}

} // namespace

EExit LoadWarpSource(const WarpArgs& args, WarpRun& run) {
    // The captured image is an input too: no output may overwrite it.
    if (!args.strReference.empty())
        run.inputs.push_back(args.strReference);
    if (!args.strDepth.empty() || IsImageName(args.strData) || IsStereoFolder(args.strData))
        return ImportViewSources(args, run);
    LoadReport load;
    run.inputs.push_back(args.strData);
    run.pSource = std::make_unique<CViewImage>(args.strData.c_str(), &load);
    run.viewNames = {args.strData};
    run.loadStatus = ReportLoad(args.strData, load);
    // What was read of a data file is still used; one that did not open is the end.
    return load.bOpened ? EExit::Ok : run.loadStatus;
}
