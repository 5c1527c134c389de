// The source of morrow-warp: a data file, a stereo folder, or a colour image with its depth map.
#include "ToolText.h"
#include "WarpTool.h"
#include "image/ImageFiles.h"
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

// The colour image's intrinsics, depth scale and depth map from the command line or its camera
// file. False with the one line that names the file and the fault.
bool ResolveRgbdInput(const WarpArgs& o, RgbdInput& input, std::string& strCamera,
                      std::string& strError) {
    input.strColour = o.strData;
    input.strDepth = o.strDepth;
    if (o.bIntrinsics) {
        input.intrinsics = {o.intrinsics[0], o.intrinsics[1], o.intrinsics[2], o.intrinsics[3]};
    } else {
        strCamera = o.strCamera.empty() ? SidecarPathOf(o.strData) : o.strCamera;
        if (o.strCamera.empty() && ::access(strCamera.c_str(), F_OK) != 0) {
            strError = o.strData +
                       ": no intrinsics: give --intrinsics FX FY CX CY or a "
                       "camera file (" +
                       strCamera + " is not there)";
            return false;
        }
        CameraSidecar sidecar;
        if (!ReadCameraSidecar(strCamera, sidecar, strError))
            return false;
        input.intrinsics = sidecar.intrinsics;
        if (sidecar.bHasDepthScale)
            input.dDepthScale = sidecar.dDepthScale;
        if (input.strDepth.empty())
            input.strDepth = SidecarDepthPath(strCamera, sidecar);
    }
    if (input.strDepth.empty()) {
        strError = o.strData + ": no depth map: give --depth DEPTH" +
                   (strCamera.empty() ? std::string() : " or a \"depth\" line in " + strCamera);
        return false;
    }
    if (o.bDepthScale)
        input.dDepthScale = o.dDepthScale;
    return true;
}

// A stereo folder or a colour image with its depth map, into the new image. False with the one
// line that names the file and the fault.
bool ImportSource(const WarpArgs& o, WarpRun& run, std::string& strError) {
    CViewImage& image = *run.pSource;
    ImportReport report;
    if (o.strDepth.empty() && IsStereoFolder(o.strData)) {
        for (const char* pszName : {"/calib.txt", "/im0.png", "/disp0.pfm"})
            run.inputs.push_back(o.strData + pszName);
        if (!ImportStereoFolder(o.strData, image, report)) {
            strError = report.strError;
            return false;
        }
    } else {
        RgbdInput input;
        std::string strCamera;
        if (!ResolveRgbdInput(o, input, strCamera, strError))
            return false;
        run.inputs = {input.strColour, input.strDepth, strCamera};
        if (!ImportRgbd(input, image, report)) {
            strError = report.strError;
            return false;
        }
    }
    if (!o.bJson)
        std::printf("Imported %s: %d x %d, depth %s to %s, %ld samples of unknown depth filled, "
                    "%ld at infinity\n",
                    o.strData.c_str(), report.nWidth, report.nHeight,
                    FormatNumber(report.dNearest, false).c_str(),
                    FormatNumber(report.dFarthest, false).c_str(), report.nUnknown,
                    report.nAtInfinity);
    return true;
}

} // namespace

EExit LoadWarpSource(const WarpArgs& args, WarpRun& run) {
    if (!args.strDepth.empty() || IsImageName(args.strData) || IsStereoFolder(args.strData)) {
        run.pSource = std::make_unique<CViewImage>();
        std::string strError;
        if (!ImportSource(args, run, strError)) {
            std::fprintf(stderr, "morrow-warp: %s\n", strError.c_str());
            return EExit::BadInput;
        }
        return EExit::Ok;
    }
    LoadReport load;
    run.inputs = {args.strData};
    run.pSource = std::make_unique<CViewImage>(args.strData.c_str(), &load);
    run.loadStatus = ReportLoad(args.strData, load);
    // What was read of a data file is still used; one that did not open is the end.
    return load.bOpened ? EExit::Ok : run.loadStatus;
}
