// Opening sources and building target cameras for the bindings.
#include "Sources.h"

#include "image/RgbdImport.h"
#include "image/ViewSet.h"
#include "warp/WarpedRgbd.h"

#include <cmath>
#include <cstring>

namespace {

// Builds a one-line warning for a partly read data file, or returns an empty string when the file
// was complete and every record fell inside the grid. A bad token takes precedence over the plain
// incomplete message. A count of records outside the grid is added after "; " when another warning
// is already there.
std::string LoadWarning(const std::string& strPath, const LoadReport& report) {
    std::string str;
    if (report.bBadToken)
        str = strPath + ": a token that is not a number after " +
              std::to_string(report.nNumbersRead) + " of " + std::to_string(kDataFileNumbers) +
              " numbers; the rest of the file is ignored";
    else if (!report.IsComplete())
        str = strPath + ": incomplete after " + std::to_string(report.nNumbersRead) + " of " +
              std::to_string(kDataFileNumbers) + " numbers";
    if (report.nRecordsOutside > 0)
        str += (str.empty() ? "" : "; ") + strPath + ": " + std::to_string(report.nRecordsOutside) +
               " records outside the 200 x 200 grid ignored";
    return str;
}

} // namespace

// Chooses the way to open the source from the first path, then either reads one data file or
// imports a view set. Errors are raised as Python exceptions.
std::shared_ptr<PySource> OpenSource(const std::vector<std::string>& paths,
                                     const std::string& strDepth, const std::string& strCamera,
                                     const std::optional<std::vector<double>>& intrinsics,
                                     std::optional<double> depthScale, bool bOneView,
                                     std::string& strWarning) {
    if (paths.empty())
        throw py::value_error("path: a file or folder (or a list of them) is needed");
    auto pSource = std::make_shared<PySource>();
    const std::string& strFirst = paths.front();
    // The first path is treated as a data file only when no depth map is given and it is neither
    // an image name nor a stereo folder.
    if (strDepth.empty() && !IsImageName(strFirst) && !IsStereoFolderPath(strFirst)) {
        if (paths.size() > 1)
            throw SourceError(strFirst + ": a data file is a view of its own; several views are "
                                         "colour images with camera files or stereo folders");
        LoadReport load;
        std::shared_ptr<CViewImage> pImage;
        {
            // The GIL is released only around the file read. The exceptions below are thrown after
            // it is taken back.
            py::gil_scoped_release release;
            pImage = std::make_shared<CViewImage>(strFirst.c_str(), &load);
        }
        // Failing to open the file is the only error here. A partial read is kept, and LoadWarning
        // reports it.
        if (!load.bOpened)
            throw SourceError(strFirst + ": cannot open the data file");
        strWarning = LoadWarning(strFirst, load);
        pSource->strName = strFirst;
        pSource->bDataFile = true;
        pSource->views.push_back(pImage);
        return pSource;
    }
    // The depth, camera and intrinsics arguments describe a single image, so they are refused when
    // several paths are given.
    if (paths.size() > 1 && (!strDepth.empty() || !strCamera.empty() || intrinsics))
        throw py::value_error("depth=, camera= and intrinsics= go with a single colour image; "
                              "several views each need a camera file");
    // The image library's view set, as morrow-warp opens it: the first view's frame is the
    // world.
    ViewSetOptions options;
    options.bFirstViewOnly = bOneView;
    options.strDepth = strDepth;
    options.strCamera = strCamera;
    if (intrinsics) {
        options.bHasIntrinsics = true;
        const std::vector<double>& k = *intrinsics;
        // The first four numbers are copied in the order the caller gave them.
        options.intrinsics = {k[0], k[1], k[2], k[3]};
    }
    if (depthScale) {
        options.bHasDepthScale = true;
        options.dDepthScale = *depthScale;
    }
    std::vector<LoadedView> views;
    ImportReport report;
    bool bOk;
    {
        py::gil_scoped_release release;
        bOk = ImportViews(paths, options, views, report);
    }
    if (!bOk)
        throw SourceError(report.strError);
    for (LoadedView& view : views) {
        // Each loaded image is moved into a shared pointer to const, so the source takes over the
        // view objects.
        pSource->views.push_back(std::shared_ptr<const CViewImage>(std::move(view.pImage)));
        // The source's name joins the views' names with " + ", for example "left.png + right.png".
        pSource->strName += (pSource->strName.empty() ? "" : " + ") + view.strName;
    }
    return pSource;
}

// None gives the identity pose with bPose false. Otherwise the top three rows of the 4 x 4 matrix
// are split into R and C.
ArrayPose PoseFromObject(const py::handle& object) {
    ArrayPose pose;
    if (object.is_none())
        return pose;
    double M[4][4];
    Matrix(object, 4, 4, "pose", &M[0][0]);
    // The bottom row is compared exactly, so any value other than 0, 0, 0, 1 is rejected.
    if (M[3][0] != 0.0 || M[3][1] != 0.0 || M[3][2] != 0.0 || M[3][3] != 1.0)
        throw py::value_error("pose: the last row of a 4 x 4 pose must be 0, 0, 0, 1");
    pose.bPose = true;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            pose.R[r][c] = M[r][c];
        pose.C[r] = M[r][3];
    }
    return pose;
}

// A two-dimensional array is read as a 3 x 3 matrix, of which only fx, fy, cx and cy are taken;
// anything else is read as four numbers.
PinholeIntrinsics IntrinsicsFromObject(const py::handle& object) {
    const py::array a = py::array_t<double, py::array::forcecast>::ensure(object);
    PinholeIntrinsics k;
    if (a && a.ndim() == 2) {
        double K[3][3];
        Matrix(object, 3, 3, "intrinsics", &K[0][0]);
        k = {K[0][0], K[1][1], K[0][2], K[1][2]};
    } else {
        const std::vector<double> v = Numbers(object, 4, "intrinsics");
        k = {v[0], v[1], v[2], v[3]};
    }
    // The negated comparisons also reject NaN. The reciprocal test rejects values so small that
    // 1/fx overflows: fx = 1e-320 is above 0, but its reciprocal is infinite.
    if (!(k.fx > 0.0) || !(k.fy > 0.0) || !std::isfinite(1.0 / k.fx) || !std::isfinite(1.0 / k.fy))
        throw py::value_error("intrinsics: fx and fy must be finite and above 0 (with 1/fx and "
                              "1/fy finite), cx and cy finite");
    return k;
}

// Sets the camera's centre to the pose's C, then turns a matrix expressed in the camera's own axes
// by R, giving P = R · local.
PyCamera PoseCamera(const PySource& source, const ArrayPose& pose,
                    const std::optional<PinholeIntrinsics>& intrinsics, int nFrameWidth,
                    int nFrameHeight) {
    const CViewImage& first = *source.views.at(0);
    PyCamera camera;
    for (int k = 0; k < 3; ++k)
        camera.cop[k] = pose.C[k];
    double local[3][3]; // the matrix in the camera's own axes
    if (intrinsics) {
        const PinholeIntrinsics& K = *intrinsics;
        // This is K's inverse, with rows counted from the bottom. Plane position (x, y) maps to
        // the ray ((x - cx)/fx, (y - ((H - 1) - cy))/fy, 1). With H = 480 and cy = 239.5, the
        // bottom row y = 0 gives -239.5/fy, a ray below the centre.
        const double K1[3][3] = {{1.0 / K.fx, 0.0, -K.cx / K.fx},
                                 {0.0, 1.0 / K.fy, -((nFrameHeight - 1) - K.cy) / K.fy},
                                 {0.0, 0.0, 1.0}};
        std::memcpy(local, K1, sizeof local);
        // The window is the whole frame with zero offsets, which matches the frame that the
        // intrinsics describe.
        camera.bWindow = true;
        camera.window[2] = nFrameWidth;
        camera.window[3] = nFrameHeight;
    } else {
        ViewFrame frame;
        std::string strError;
        if (!ComputeViewFrame(first, 0, 0, frame, &strError))
            throw SourceError("the first view has no camera axes to turn (" + strError +
                              "); give intrinsics and size, or use a free or focus move");
        // local = A^T P, A the view's axes as columns (they are orthonormal).
        const double(*P)[3] = first.GetP();
        // The view's axes are orthonormal, so Aᵀ undoes their rotation. This leaves the view's
        // matrix in its own right, up and forward axes, ready to be turned by R.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                local[r][c] = frame.axes[r][0] * P[0][c] + frame.axes[r][1] * P[1][c] +
                              frame.axes[r][2] * P[2][c];
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            camera.P[r][c] = pose.R[r][0] * local[0][c] + pose.R[r][1] * local[1][c] +
                             pose.R[r][2] * local[2][c];
    return camera;
}
