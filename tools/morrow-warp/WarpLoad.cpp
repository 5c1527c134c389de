// The source of morrow-warp: a data file, a stereo folder, or a colour image with its depth map.
#include "ToolText.h"
#include "WarpTool.h"
#include "image/ImageFiles.h"
#include "image/ImportSteps.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"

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

// The colour image's intrinsics, depth scale, depth map and pose from the command line or its
// camera file (the command line's only for the first source; several sources take none). False
// with the one line that names the file and the fault.
bool ResolveRgbdInput(const WarpArgs& o, const std::string& strColour, RgbdInput& input,
                      std::string& strCamera, std::string& strError) {
    input.strColour = strColour;
    input.strDepth = o.strDepth;
    if (o.bIntrinsics) {
        input.intrinsics = {o.intrinsics[0], o.intrinsics[1], o.intrinsics[2], o.intrinsics[3]};
    } else {
        strCamera = o.strCamera.empty() ? SidecarPathOf(strColour) : o.strCamera;
        if (o.strCamera.empty() && ::access(strCamera.c_str(), F_OK) != 0) {
            strError = strColour +
                       ": no intrinsics: give --intrinsics FX FY CX CY or a "
                       "camera file (" +
                       strCamera + " is not there)";
            return false;
        }
        CameraSidecar sidecar;
        if (!ReadCameraSidecar(strCamera, sidecar, strError))
            return false;
        input.intrinsics = sidecar.intrinsics;
        input.pose = sidecar.pose;
        if (sidecar.bHasDepthScale)
            input.dDepthScale = sidecar.dDepthScale;
        if (input.strDepth.empty())
            input.strDepth = SidecarDepthPath(strCamera, sidecar);
    }
    if (input.strDepth.empty()) {
        strError = strColour + ": no depth map: give --depth DEPTH" +
                   (strCamera.empty() ? std::string() : " or a \"depth\" line in " + strCamera);
        return false;
    }
    if (o.bDepthScale)
        input.dDepthScale = o.dDepthScale;
    return true;
}

// A stereo folder or a colour image with its depth map, into the new image; the files it reads
// are added to run.inputs. False with the one line that names the file and the fault.
bool ImportSource(const WarpArgs& o, const std::string& strPath, CViewImage& image, WarpRun& run,
                  std::string& strError) {
    ImportReport report;
    if (o.strDepth.empty() && IsStereoFolder(strPath)) {
        for (const char* pszName : {"/calib.txt", "/im0.png", "/disp0.pfm"})
            run.inputs.push_back(strPath + pszName);
        if (!ImportStereoFolder(strPath, image, report)) {
            strError = report.strError;
            return false;
        }
    } else {
        RgbdInput input;
        std::string strCamera;
        if (!ResolveRgbdInput(o, strPath, input, strCamera, strError))
            return false;
        run.inputs.insert(run.inputs.end(), {input.strColour, input.strDepth, strCamera});
        if (!ImportRgbd(input, image, report)) {
            strError = report.strError;
            return false;
        }
    }
    if (!o.bJson)
        std::printf("Imported %s: %d x %d, depth %s to %s, %ld samples of unknown depth filled, "
                    "%ld at infinity\n",
                    strPath.c_str(), report.nWidth, report.nHeight,
                    FormatNumber(report.dNearest, false).c_str(),
                    FormatNumber(report.dFarthest, false).c_str(), report.nUnknown,
                    report.nAtInfinity);
    return true;
}

// A stereo folder that also holds disp1.pfm, the disparity of im1.png: its second view.
bool HasSecondView(const std::string& strPath) {
    return IsStereoFolder(strPath) &&
           ::access((strPath + (strPath.back() == '/' ? "" : "/") + "disp1.pfm").c_str(), F_OK) ==
               0;
}

// The second view of a stereo folder: im1.png with disp1.pfm at (baseline, 0, 0) with cam1's
// intrinsics. (The stereo-camera step of the importer, until the image library offers the
// views of a folder itself.)
bool ImportSecondView(const WarpArgs& o, const std::string& strFolder, CViewImage& image,
                      WarpRun& run, std::string& strError) {
    const std::string strBase = strFolder + (strFolder.back() == '/' ? "" : "/");
    run.inputs.insert(run.inputs.end(), {strBase + "im1.png", strBase + "disp1.pfm"});
    StereoCalib calib;
    std::string strFault;
    if (!ReadStereoCalib(strBase + "calib.txt", calib, strFault)) {
        strError = strBase + "calib.txt: " + strFault;
        return false;
    }
    ImportReport report;
    if (!ImportStereoCamera(strFolder, calib, 1, image, report)) {
        strError = report.strError;
        return false;
    }
    if (!o.bJson)
        std::printf("Imported %s, second view: %d x %d, depth %s to %s, %ld samples of unknown "
                    "depth filled\n",
                    strFolder.c_str(), report.nWidth, report.nHeight,
                    FormatNumber(report.dNearest, false).c_str(),
                    FormatNumber(report.dFarthest, false).c_str(), report.nUnknown);
    return true;
}

// Every imported source as views of one world: run.pSource the first, the others in
// run.moreViews (--one-view: the first alone), a stereo folder with both disparities as two.
EExit ImportViewSources(const WarpArgs& args, WarpRun& run) {
    std::vector<std::string> sources = {args.strData};
    if (!args.bOneView)
        sources.insert(sources.end(), args.moreSources.begin(), args.moreSources.end());
    for (const std::string& strPath : sources) {
        const bool bTwo = !args.bOneView && args.strDepth.empty() && HasSecondView(strPath);
        for (int nView = 0; nView < (bTwo ? 2 : 1); ++nView) {
            auto pView = std::make_unique<CViewImage>();
            std::string strError;
            if (!(nView == 0 ? ImportSource(args, strPath, *pView, run, strError)
                             : ImportSecondView(args, strPath, *pView, run, strError))) {
                std::fprintf(stderr, "morrow-warp: %s\n", strError.c_str());
                return EExit::BadInput;
            }
            if (run.pSource)
                run.moreViews.push_back(std::move(pView));
            else
                run.pSource = std::move(pView);
            const std::string strBase = strPath + (strPath.back() == '/' ? "" : "/");
            run.viewNames.push_back(!bTwo ? strPath : strBase + (nView ? "im1.png" : "im0.png"));
        }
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
