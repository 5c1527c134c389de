// A row of ray-cast views of a sample scene, each a colour image with its depth map and a camera
// file that places it in the scene's world.
#include "Scene.h"

#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/SafeFile.h"
#include "image/ViewImage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kMaxViews = 64;

// The camera file of a view: its intrinsics, its depth map, then its pose in the mirrored world
// (position as SceneViewPosition gives it, the axes with x negated).
std::string ViewCameraText(const SceneFrame& frame, const double position[3],
                           const std::string& strDepth) {
    CameraSidecar sidecar;
    sidecar.intrinsics = frame.intrinsics;
    sidecar.strDepth = strDepth;
    for (int nRow = 0; nRow < 3; ++nRow) {
        sidecar.pose.position[nRow] = position[nRow];
        for (int nAxis = 0; nAxis < 3; ++nAxis)
            sidecar.pose.rotation[nRow][nAxis] =
                nRow == 0 ? -frame.axes[nAxis][0] : frame.axes[nAxis][nRow];
    }
    return "# a view of a row ray-cast by morrow-scene; its pose is given in the scene's world\n"
           "# seen in a mirror (x negated), where its axes are a right-handed triple\n" +
           CameraSidecarText(sidecar);
}

} // namespace

bool SceneViewPosition(const std::string& strPreset, int nWidth, int nHeight, int nView,
                       double dStep, double position[3]) {
    SceneFrame frame;
    if (nView < 1 || !SceneReferenceFrame(strPreset, nWidth, nHeight, frame))
        return false;
    for (int k = 0; k < 3; ++k)
        position[k] = frame.cop[k] + ((nView - 1) * dStep) * frame.axes[0][k];
    position[0] = -position[0];
    return true;
}

bool WriteSceneViews(const std::string& strPreset, int nWidth, int nHeight, int nViews,
                     double dStep, const std::string& strFolder, std::string* pstrError) {
    auto fail = [&](const std::string& strText) {
        if (pstrError)
            *pstrError = strText;
        return false;
    };
    CViewImage reference;
    SceneFrame frame;
    if (!BuildSceneImage(strPreset, nWidth, nHeight, reference) ||
        !SceneReferenceFrame(strPreset, nWidth, nHeight, frame))
        return fail("no preset \"" + strPreset + "\" at " + std::to_string(nWidth) + " x " +
                    std::to_string(nHeight));
    if (nViews < 1 || nViews > kMaxViews)
        return fail("the number of views must be 1 to " + std::to_string(kMaxViews));
    if (!std::isfinite(dStep) || dStep == 0.0)
        return fail("the step between views must be a finite number other than 0");
    if (strFolder.empty() || (::mkdir(strFolder.c_str(), 0777) != 0 && errno != EEXIST))
        return fail(strFolder + ": cannot make the folder");
    const std::string strBase = strFolder + (strFolder.back() == '/' ? "" : "/");

    for (int nView = 1; nView <= nViews; ++nView) {
        double position[3];
        SceneViewPosition(strPreset, nWidth, nHeight, nView, dStep, position);
        // The same matrix as the reference camera's: only the centre moves along the row. The
        // scene is cast in its own world, the position above being its mirror image.
        const double centre[3] = {-position[0], position[1], position[2]};
        SceneTruth truth;
        RayCastScene(strPreset, centre, reference.GetP(), 0, 0, nWidth, nHeight, truth);
        CViewImage view;
        view.SetWidth(nWidth);
        view.SetHeight(nHeight);
        PixelSample* pSamples = new PixelSample[truth.samples.size()];
        std::copy(truth.samples.begin(), truth.samples.end(), pSamples);
        view.SetSamples(pSamples);
        view.SetCamera(centre, reference.GetP());

        const std::string strName = "view" + std::to_string(nView);
        std::string strError;
        if (!WriteRgbd(view, SceneDepths(view), (strBase + strName + ".png").c_str(),
                       (strBase + strName + ".pfm").c_str(), &strError))
            return fail(strError);
        const std::string strText = ViewCameraText(frame, position, strName + ".pfm");
        if (!WriteFileSafely(strBase + strName + ".camera", strText.data(), strText.size(),
                             "camerafile"))
            return fail(strBase + strName + ".camera: cannot write the file");
    }
    return true;
}
