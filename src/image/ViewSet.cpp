// Several views in one world: each input opened by its importer, the poses re-expressed in the
// first view's frame.
#include "image/ViewSet.h"

#include "image/ImportSteps.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only when stat succeeds and the path is a regular file, so a folder or a missing path named
// disp1.pfm never adds cam1.
bool IsRegularFile(const std::string& strPath) {
    struct stat info;
    return ::stat(strPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The view of a colour image and its camera file (or the options' overrides).
bool ImportImageView(const std::string& strImage, const ViewSetOptions& options, bool bSingle,
                     LoadedView& view, ViewPose& pose, std::string& strError) {
    RgbdInput input;
    input.strColour = strImage;
    // Only a lone input may take the options' depth map; with several images each one takes the
    // depth line of its own camera file.
    input.strDepth = bSingle ? options.strDepth : "";
    std::string strCamera;
    // On this branch no camera file is read, so pose keeps whatever the caller passed in (a
    // default ViewPose from ImportViews).
    if (bSingle && options.bHasIntrinsics)
        input.intrinsics = options.intrinsics;
    else {
        strCamera =
            bSingle && !options.strCamera.empty() ? options.strCamera : SidecarPathOf(strImage);
        // Only existence is checked here, so that a missing file gets a message naming its path;
        // any read fault keeps the message ReadCameraSidecar puts in strError.
        if (::access(strCamera.c_str(), F_OK) != 0) {
            strError =
                strImage + ": no intrinsics: no camera file (" + strCamera + " is not there)";
            return false;
        }
        CameraSidecar sidecar;
        if (!ReadCameraSidecar(strCamera, sidecar, strError))
            return false;
        input.intrinsics = sidecar.intrinsics;
        if (sidecar.bHasDepthScale)
            input.dDepthScale = sidecar.dDepthScale;
        // A --depth given for a single image wins over the camera file's line; an empty result
        // falls to the check below, whose message then names the camera file.
        if (input.strDepth.empty())
            input.strDepth = SidecarDepthPath(strCamera, sidecar);
        pose = sidecar.pose;
    }
    if (input.strDepth.empty()) {
        // strCamera stays empty only on the intrinsics branch, so the hint about the "depth" line
        // appears only when a camera file was read.
        strError =
            strImage + ": no depth map" +
            (strCamera.empty() ? std::string() : " (no \"depth\" line in " + strCamera + ")");
        return false;
    }
    // Applied after the camera file has been read, so the option overrides its scale for every
    // image, single or not.
    if (options.bHasDepthScale)
        input.dDepthScale = options.dDepthScale;
    // Imported at the origin; the pose is applied relative to the first view afterwards.
    view.pImage = std::make_unique<CViewImage>();
    if (!ImportRgbd(input, *view.pImage, view.import)) {
        strError = view.import.strError;
        return false;
    }
    view.strName = strImage;
    view.strReference = strImage;
    return true;
}

// The folder's cameras: cam0, and cam1 when disp1.pfm is there (and wanted).
bool ImportFolderViews(const std::string& strFolder, bool bFirstOnly,
                       std::vector<LoadedView>& views, std::vector<ViewPose>& poses,
                       std::string& strError) {
    std::string strBase = strFolder;
    // The trailing slash lets the file names be appended directly; an empty folder string stays
    // empty, so the names resolve against the current directory.
    if (!strBase.empty() && strBase.back() != '/')
        strBase += '/';
    StereoCalib calib;
    if (!ReadStereoCalib(strBase + "calib.txt", calib, strError)) {
        // The reader's message is prefixed with the file path to keep the one-line "FILE: fault"
        // form.
        strError = strBase + "calib.txt: " + strError;
        return false;
    }
    // Example: bFirstOnly false and a regular disp1.pfm give 2 cameras, cam0 then cam1; bFirstOnly
    // true gives 1 whatever files are present.
    const int nCameras = !bFirstOnly && IsRegularFile(strBase + "disp1.pfm") ? 2 : 1;
    for (int nCamera = 0; nCamera < nCameras; ++nCamera) {
        LoadedView view;
        view.pImage = std::make_unique<CViewImage>();
        // If cam1 fails after cam0 was pushed, the caller returns false without moving its local
        // list into views, so the partial result is dropped.
        if (!ImportStereoCamera(strFolder, calib, nCamera, *view.pImage, view.import)) {
            strError = view.import.strError;
            return false;
        }
        const std::string strColour = strBase + (nCamera == 0 ? "im0.png" : "im1.png");
        view.strName = strBase + (nCamera == 0 ? "cam0" : "cam1");
        view.strReference = strColour;
        // The camera already stands where calib.txt puts it in cam0's frame.
        views.push_back(std::move(view));
        // Pushed in step with views, so poses[i] always belongs to loaded[i] in ImportViews.
        poses.push_back(ViewPose());
    }
    return true;
}

// Moves the view's camera (imported at the origin, or at its place in its folder) by the
// pose relative to the first view's: x -> R0^T (R x + p - p0).
void PlaceView(CViewImage& image, const ViewPose& pose, const ViewPose& first) {
    // Indexing first.rotation as [k][i] multiplies by R0 transposed; e.g. p0 = (1,0,0), R0 = R =
    // identity and p = (3,0,0) give position (2,0,0) and the identity rotation.
    ViewPose relative;
    bool bIdentity = true;
    for (int i = 0; i < 3; ++i) {
        relative.position[i] = 0.0;
        for (int k = 0; k < 3; ++k)
            relative.position[i] += first.rotation[k][i] * (pose.position[k] - first.position[k]);
        for (int j = 0; j < 3; ++j) {
            relative.rotation[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                relative.rotation[i][j] += first.rotation[k][i] * pose.rotation[k][j];
            // Exact comparison: only a relative pose that is exactly the identity leaves the image
            // untouched.
            bIdentity = bIdentity && relative.rotation[i][j] == (i == j ? 1.0 : 0.0);
        }
        bIdentity = bIdentity && relative.position[i] == 0.0;
    }
    if (bIdentity)
        return;
    // The centre is moved as a point (R cop + t), while P is only multiplied on the left by R and
    // gets no translation.
    const double* pCop = image.GetCOP();
    const double(*P)[3] = image.GetP();
    double cop[3], newP[3][3];
    for (int i = 0; i < 3; ++i) {
        cop[i] = relative.position[i];
        for (int k = 0; k < 3; ++k)
            cop[i] += relative.rotation[i][k] * pCop[k];
        for (int j = 0; j < 3; ++j) {
            newP[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                newP[i][j] += relative.rotation[i][k] * P[k][j];
        }
    }
    // The scene bounds: the box of the moved corners of the old box.
    const double* pBounds = image.GetSceneBounds();
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    for (int nCorner = 0; nCorner < 8; ++nCorner) {
        // Bounds are min/max pairs per axis (2i min, 2i+1 max); e.g. corner 5 (binary 101) takes x
        // max, y min and z max.
        const double corner[3] = {pBounds[(nCorner & 1) ? 1 : 0], pBounds[(nCorner & 2) ? 3 : 2],
                                  pBounds[(nCorner & 4) ? 5 : 4]};
        for (int i = 0; i < 3; ++i) {
            double dValue = relative.position[i];
            for (int k = 0; k < 3; ++k)
                dValue += relative.rotation[i][k] * corner[k];
            // Corner 0 seeds both min and max, so the zero initialisation never enters the result.
            if (nCorner == 0 || dValue < bounds[2 * i])
                bounds[2 * i] = dValue;
            if (nCorner == 0 || dValue > bounds[2 * i + 1])
                bounds[2 * i + 1] = dValue;
        }
    }
    image.SetCamera(cop, newP);
    // The scene's extra values are passed back unchanged; only the bounds are replaced.
    image.SetSceneValues(bounds, image.GetSceneExtra());
}

} // namespace

bool IsStereoFolderPath(const std::string& strPath) {
    struct stat info;
    if (::stat(strPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Any one of the three files is enough, so a folder holding only im0.png counts, and
    // ImportFolderViews then fails on calib.txt.
    for (const char* pszName : {"/calib.txt", "/im0.png", "/disp0.pfm"})
        if (::access((strPath + pszName).c_str(), F_OK) == 0)
            return true;
    return false;
}

bool ImportViews(const std::vector<std::string>& inputs, const ViewSetOptions& options,
                 std::vector<LoadedView>& views, ImportReport& report) {
    views.clear();
    // Both outputs are reset first, so a failure leaves views empty and report holding only
    // strError.
    report = ImportReport();
    if (inputs.empty()) {
        report.strError = "no views: give a stereo folder, colour images or a data file";
        return false;
    }
    std::vector<LoadedView> loaded;
    std::vector<ViewPose> poses;
    // This counts inputs, not views: one stereo folder is single although it can give two views.
    const bool bSingle = inputs.size() == 1;
    for (const std::string& strInput : inputs) {
        // Later inputs are skipped once any view has loaded; for a folder, ImportFolderViews
        // itself stops after cam0.
        if (options.bFirstViewOnly && !loaded.empty())
            break;
        bool bOk = true;
        // The folder test comes first, so a folder whose name looks like an image is still opened
        // as a stereo folder.
        if (IsStereoFolderPath(strInput))
            bOk =
                ImportFolderViews(strInput, options.bFirstViewOnly, loaded, poses, report.strError);
        // A single input given a depth map, a camera file or intrinsics is a colour image
        // whatever its name, so its reader (which takes only regular files) decides.
        else if (IsImageName(strInput) ||
                 (bSingle && (!options.strDepth.empty() || !options.strCamera.empty() ||
                              options.bHasIntrinsics))) {
            LoadedView view;
            ViewPose pose;
            bOk = ImportImageView(strInput, options, bSingle, view, pose, report.strError);
            if (bOk) {
                loaded.push_back(std::move(view));
                poses.push_back(pose);
            }
        } else if (!bSingle) {
            report.strError = strInput + ": a data file is a view of its own; it cannot be "
                                         "combined with other views";
            bOk = false;
        } else {
            LoadedView view;
            view.bDataFile = true;
            view.strName = strInput;
            view.pImage = std::make_unique<CViewImage>(strInput.c_str(), &view.dataReport);
            // The view is pushed even when opening fails, but the return below discards the local
            // list.
            if (!view.dataReport.bOpened) {
                report.strError = strInput + ": cannot open the data file";
                bOk = false;
            }
            loaded.push_back(std::move(view));
            poses.push_back(ViewPose());
        }
        if (!bOk)
            return false;
    }
    // The first view is never moved, so its frame becomes the world and every other pose is taken
    // relative to it.
    for (size_t i = 1; i < loaded.size(); ++i)
        PlaceView(*loaded[i].pImage, poses[i], poses[0]);
    // For a data file, import is not filled, so report is a default ImportReport with bOk set.
    report = loaded[0].import;
    report.bOk = true;
    views = std::move(loaded);
    return true;
}
