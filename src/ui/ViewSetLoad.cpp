#include "ui/ViewSetLoad.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "image/RgbdImport.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with everything in it when
// the object goes.
class CTempFolder {
public:
    CTempFolder() {
        std::error_code error;
        std::string strPattern = (fs::temp_directory_path(error) / "morrow-views-XXXXXX").string();
        if (error)
            strPattern = "/tmp/morrow-views-XXXXXX";
        if (::mkdtemp(strPattern.data()))
            m_strPath = strPattern;
    }
    ~CTempFolder() {
        std::error_code error;
        if (!m_strPath.empty())
            fs::remove_all(m_strPath, error);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

std::string FolderOf(const std::string& strPath) {
    const fs::path path(strPath);
    return path.filename() == "calib.txt" ? path.parent_path().string() : strPath;
}

bool Exists(const std::string& strPath) {
    return ::access(strPath.c_str(), F_OK) == 0;
}

// The scene bounds of an imported view again, after its camera was placed: the box of its points
// with a finite depth (the importer's rule).
void ResetBounds(CViewImage& image) {
    const double* cop = image.GetCOP();
    const double(*P)[3] = image.GetP();
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    bool bFirst = true;
    const PixelSample* pSamples = image.GetSamples();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const double d = pSamples[static_cast<size_t>(y) * image.GetWidth() + x].disparity;
            if (!(d > 0.0) || !std::isfinite(1.0 / d))
                continue;
            const double dT = 1.0 / d;
            for (int k = 0; k < 3; ++k) {
                const double dValue = cop[k] + (x * P[k][0] + y * P[k][1] + P[k][2]) * dT;
                if (bFirst || dValue < bounds[2 * k])
                    bounds[2 * k] = dValue;
                if (bFirst || dValue > bounds[2 * k + 1])
                    bounds[2 * k + 1] = dValue;
            }
            bFirst = false;
        }
    image.SetSceneValues(bounds, image.GetSceneExtra());
}

// The second view of a stereo folder (im1.png with disp1.pfm): imported as a folder of its own
// whose files are links to them, then put at (baseline, 0, 0) with its principal point doffs
// pixels further right, so that x_left = x_right + d holds for disp1.
bool ImportSecondStereoView(const std::string& strFolder, CViewImage& image,
                            std::string& strError) {
    CTempFolder temp;
    if (temp.Path().empty()) {
        strError = strFolder + ": no temporary folder for the second view";
        return false;
    }
    const fs::path from(strFolder), to(temp.Path());
    std::error_code error;
    const char* const links[3][2] = {
        {"im1.png", "im0.png"}, {"disp1.pfm", "disp0.pfm"}, {"calib.txt", "calib.txt"}};
    for (const auto& link : links) {
        fs::create_symlink(fs::absolute(from / link[0], error), to / link[1], error);
        if (error) {
            strError = (from / link[0]).string() + ": cannot be linked for reading";
            return false;
        }
    }
    ImportReport report;
    if (!ImportStereoFolder(temp.Path(), image, report)) {
        // The fault names the linked files by the names the user knows.
        strError = report.strError;
        for (const auto& link : links) {
            const std::string strLinked = temp.Path() + "/" + link[1];
            const size_t nAt = strError.find(strLinked);
            if (nAt != std::string::npos)
                strError.replace(nAt, strLinked.size(), (from / link[0]).string());
        }
        return false;
    }
    StereoCalib calib;
    if (!ReadStereoCalib((from / "calib.txt").string(), calib, strError))
        return false;
    const double cop[3] = {calib.baseline, 0.0, 0.0};
    double P[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            P[r][c] = image.GetP()[r][c];
    P[0][2] = -(calib.cx + calib.doffs) / calib.f;
    image.SetCamera(cop, P);
    image.SetFileName((from / "im1.png").string());
    ResetBounds(image);
    return true;
}

// Reads numbers from the rest of a line in the C locale; true when exactly nCount were there.
bool ReadNumbers(const std::string& strValues, double* pValues, int nCount) {
    std::istringstream in(strValues);
    in.imbue(std::locale::classic());
    for (int k = 0; k < nCount; ++k)
        if (!(in >> pValues[k]) || !std::isfinite(pValues[k]))
            return false;
    std::string strRest;
    return !(in >> strRest);
}

// The pose lines of a camera file: "position X Y Z" and "rotation" with nine numbers; the other
// lines go to strRest for the importer's own reader.
bool ReadPoseLines(const std::string& strCamera, double position[3], double R[3][3],
                   std::string& strRest, bool& bPosed, std::string& strError) {
    std::ifstream in(strCamera);
    if (!in) {
        strError = strCamera + ": cannot open the camera file";
        return false;
    }
    std::string strLine;
    int nLine = 0;
    while (std::getline(in, strLine)) {
        ++nLine;
        std::istringstream words(strLine);
        std::string strKey;
        words >> strKey;
        if (strKey != "position" && strKey != "rotation") {
            strRest += strLine + "\n";
            continue;
        }
        strRest += "\n"; // the reader's line numbers stay those of the file
        std::string strValues;
        std::getline(words, strValues);
        const bool bPosition = strKey == "position";
        bPosed = true;
        double values[9];
        if (!ReadNumbers(strValues, values, bPosition ? 3 : 9)) {
            strError = strCamera + ": line " + std::to_string(nLine) + ": \"" + strKey +
                       "\" needs " + (bPosition ? "3" : "9") + " numbers";
            return false;
        }
        for (int k = 0; k < (bPosition ? 3 : 9); ++k)
            (bPosition ? position[k] : R[k / 3][k % 3]) = values[k];
    }
    return true;
}

// A colour image with its camera file, placed in the world by the file's pose.
bool ImportPosedImage(const std::string& strColour, CViewImage& image, std::string& strError) {
    const std::string strCamera = SidecarPathOf(strColour);
    double position[3] = {0, 0, 0};
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::string strRest;
    bool bPosed = false;
    if (!ReadPoseLines(strCamera, position, R, strRest, bPosed, strError))
        return false;
    // The rest through the importer's reader, from a copy beside nothing else; its faults name
    // the real file.
    CTempFolder temp;
    const std::string strCopy = temp.Path() + "/view.camera";
    {
        std::ofstream out(strCopy);
        out << strRest;
        if (temp.Path().empty() || !out) {
            strError = strCamera + ": cannot be read (no temporary folder)";
            return false;
        }
    }
    CameraSidecar sidecar;
    if (!ReadCameraSidecar(strCopy, sidecar, strError)) {
        const size_t nAt = strError.find(strCopy);
        if (nAt != std::string::npos)
            strError.replace(nAt, strCopy.size(), strCamera);
        return false;
    }
    if (sidecar.strDepth.empty()) {
        strError = strCamera + ": names no depth map (a line \"depth FILE\")";
        return false;
    }
    RgbdInput input;
    input.strColour = strColour;
    input.strDepth = SidecarDepthPath(strCamera, sidecar);
    input.intrinsics = sidecar.intrinsics;
    input.dDepthScale = sidecar.bHasDepthScale ? sidecar.dDepthScale : 1.0;
    ImportReport report;
    if (!ImportRgbd(input, image, report)) {
        strError = report.strError;
        return false;
    }
    if (!bPosed)
        return true; // the importer's camera, at the origin, as a single image has always had
    // The camera's own axes turned into the world: P_world = R P, the centre at the position.
    double P[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            P[r][c] = R[r][0] * image.GetP()[0][c] + R[r][1] * image.GetP()[1][c] +
                      R[r][2] * image.GetP()[2][c];
    image.SetCamera(position, P);
    ResetBounds(image);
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
        if (Exists(strFolder + "/im1.png") && Exists(strFolder + "/disp1.pfm")) {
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
