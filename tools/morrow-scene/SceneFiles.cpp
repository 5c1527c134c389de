// The files of a sample scene: its data file, its RGB-D kind and its stereo folder.
#include "Scene.h"

#include "image/ImageFiles.h"
#include "image/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Must match the 200 x 200 size that the one-argument BuildSceneImage casts, because the record
// indices below are split into column and row with it.
constexpr int kSide = 200;

// Appends numbers as "%.17g" in the C locale, whatever the process locale is.
class CNumberWriter {
public:
    // Switches only the calling thread to the C locale with uselocale. If newlocale fails,
    // m_cLocale and m_oldLocale stay null, nothing is switched, and Ready reports false.
    CNumberWriter()
        : m_cLocale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))),
          m_oldLocale(m_cLocale ? uselocale(m_cLocale) : static_cast<locale_t>(nullptr)) {}
    // Restores the thread's previous locale before freeing the C one, so the thread is never left
    // using a freed locale.
    ~CNumberWriter() {
        if (m_cLocale) {
            uselocale(m_oldLocale);
            freelocale(m_cLocale);
        }
    }
    // Not copyable: a copy would restore and free the same locale twice.
    CNumberWriter(const CNumberWriter&) = delete;
    CNumberWriter& operator=(const CNumberWriter&) = delete;

    bool Ready() const { return m_cLocale != static_cast<locale_t>(nullptr); }
    // "%.17g" gives enough digits for the number to read back to the same double. A negative
    // snprintf result appends nothing, and 40 bytes exceeds the longest "%.17g" output.
    void Add(std::string& str, double dValue) const {
        char sz[40];
        const int n = std::snprintf(sz, sizeof sz, "%.17g", dValue);
        str.append(sz, n > 0 ? static_cast<size_t>(n) : 0);
    }
    void Add(std::string& str, int nValue) const { str += std::to_string(nValue); }

private:
    locale_t m_cLocale;
    locale_t m_oldLocale;
};

} // namespace

// Both calls validate the same preset and size, so the second can fail only where the first would.
// The frame provides the intrinsics, whose row 0 is at the top.
bool WriteSceneRgbd(const std::string& strPreset, int nWidth, int nHeight,
                    const std::string& strColour, const std::string& strDepth,
                    const std::string& strCamera, double dPngScale, std::string* pstrError) {
    CViewImage image;
    SceneFrame frame;
    if (!BuildSceneImage(strPreset, nWidth, nHeight, image) ||
        !SceneReferenceFrame(strPreset, nWidth, nHeight, frame)) {
        if (pstrError)
            *pstrError = "no preset \"" + strPreset + "\" at " + std::to_string(nWidth) + " x " +
                         std::to_string(nHeight);
        return false;
    }
    if (!WriteRgbd(image, SceneDepths(image), strColour.c_str(), strDepth.c_str(), pstrError,
                   dPngScale))
        return false;
    CameraSidecar sidecar;
    sidecar.intrinsics = frame.intrinsics;
    // The depth map by a name relative to the sidecar when both share a folder.
    sidecar.strDepth = SidecarDepthName(strCamera, strDepth);
    // Only a 16-bit PNG depth stores scaled integers, so only then does the sidecar carry the
    // scale.
    if (IsPngName(strDepth)) {
        sidecar.bHasDepthScale = true;
        sidecar.dDepthScale = dPngScale;
    }
    const std::string strText = CameraSidecarText(sidecar);
    if (!WriteFileSafely(strCamera, strText.data(), strText.size(), "camerafile")) {
        if (pstrError)
            *pstrError = strCamera + ": cannot write the file";
        return false;
    }
    return true;
}

bool WriteSceneStereo(const std::string& strPreset, int nWidth, int nHeight, double dBaseline,
                      const std::string& strFolder, std::string* pstrError) {
    auto fail = [&](const std::string& strText) {
        if (pstrError)
            *pstrError = strText;
        return false;
    };
    CViewImage left;
    SceneFrame frame;
    if (!BuildSceneImage(strPreset, nWidth, nHeight, left) ||
        !SceneReferenceFrame(strPreset, nWidth, nHeight, frame))
        return fail("no preset \"" + strPreset + "\" at " + std::to_string(nWidth) + " x " +
                    std::to_string(nHeight));
    // Written as !(d > 0) so that NaN is refused along with zero and negatives.
    if (!(dBaseline > 0.0) || !std::isfinite(dBaseline))
        return fail("the baseline must be above 0");
    // An existing folder is accepted, and its files are overwritten.
    if (::mkdir(strFolder.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(strFolder + ": cannot make the folder");
    const std::string strBase = strFolder + (strFolder.back() == '/' ? "" : "/");

    // The second camera: the same intrinsics, the centre moved by the baseline to the right.
    double cop1[3];
    // The second centre is the reference centre moved along the camera's right axis. The matrix P
    // is unchanged, so orientation and intrinsics match.
    for (int k = 0; k < 3; ++k)
        cop1[k] = left.GetCOP()[k] + dBaseline * frame.axes[0][k];
    SceneTruth truth;
    // The result is not checked: the preset and size already passed BuildSceneImage, whose limits
    // (2 to 4096) lie inside RayCastScene's.
    RayCastScene(strPreset, cop1, left.GetP(), 0, 0, nWidth, nHeight, truth);
    CViewImage right;
    right.SetWidth(nWidth);
    right.SetHeight(nHeight);
    // The view takes a raw array, as BuildSceneImage hands it one, so the truth samples are copied
    // into one.
    PixelSample* pSamples = new PixelSample[truth.samples.size()];
    std::copy(truth.samples.begin(), truth.samples.end(), pSamples);
    right.SetSamples(pSamples);

    // The disparity of both views in pixels, d = baseline * f / Z (a point at column x of im1 is
    // at column x + d of im0); the sky has none (infinity, as the format marks a pixel without a
    // value).
    const size_t nCount = static_cast<size_t>(nWidth) * nHeight;
    for (const CViewImage* pView : {&left, &right}) {
        std::vector<float> disparity(nCount);
        for (size_t i = 0; i < nCount; ++i) {
            const double d = pView->GetSamples()[i].disparity;
            // The sample's disparity is 1/t, and the ray has z = 1 in camera coordinates, so Z =
            // 1/d. For example, room at 200 wide has fx ≈ 173.2; with baseline 0.1 and Z = 5 this
            // gives about 3.46 pixels.
            disparity[i] = d > 0.0 ? static_cast<float>(dBaseline * frame.intrinsics.fx / (1.0 / d))
                                   : INFINITY;
        }
        const std::string strName = strBase + (pView == &left ? "disp0.pfm" : "disp1.pfm");
        std::vector<unsigned char> bytes;
        std::string strFault;
        if (!EncodeFloatMap(strName, nWidth, nHeight, disparity, bytes, &strFault))
            return fail(strName + ": " + strFault);
        if (!WriteFileSafely(strName, bytes.data(), bytes.size(), "depthfile"))
            return fail(strName + ": cannot write the file");
    }
    if (!WritePng(left, (strBase + "im0.png").c_str()))
        return fail(strBase + "im0.png: cannot write the file");
    if (!WritePng(right, (strBase + "im1.png").c_str()))
        return fail(strBase + "im1.png: cannot write the file");
    StereoCalib calib;
    calib.f = frame.intrinsics.fx;
    calib.fy = frame.intrinsics.fy;
    calib.cx = frame.intrinsics.cx;
    calib.cy = frame.intrinsics.cy;
    // Both cameras share cx, so the principal points need no offset.
    calib.doffs = 0.0;
    calib.baseline = dBaseline;
    calib.nWidth = nWidth;
    calib.nHeight = nHeight;
    const std::string strCalib = StereoCalibText(calib);
    if (!WriteFileSafely(strBase + "calib.txt", strCalib.data(), strCalib.size(), "calibfile"))
        return fail(strBase + "calib.txt: cannot write the file");
    return true;
}

bool WriteSceneDataFile(const std::string& strPreset, const std::string& strPath,
                        const SceneOptions& options) {
    CViewImage image;
    if (!BuildSceneImage(strPreset, image))
        return false;
    CNumberWriter writer;
    if (!writer.Ready())
        return false;

    // Numbers within a record are separated by a space. Records end with a newline, or with a
    // space in one-line mode.
    const char* pszSep = " ";
    const char* pszLine = options.bOneLine ? " " : "\n";
    std::string str;
    str.reserve(static_cast<size_t>(kSide) * kSide * 80);
    auto addRow = [&](const double* p, int n) {
        for (int i = 0; i < n; ++i) {
            writer.Add(str, p[i]);
            str += i + 1 < n ? pszSep : pszLine;
        }
    };
    // The header, in this order: six bounds, eight extra values, the centre, then the columns c, a
    // and b of P, three numbers each.
    addRow(image.GetSceneBounds(), 6);
    addRow(image.GetSceneExtra(), 8);
    addRow(image.GetCOP(), 3);
    const double(*P)[3] = image.GetP();
    // The matrix by columns: c, a, b.
    for (int nCol : {2, 0, 1}) {
        const double column[3] = {P[0][nCol], P[1][nCol], P[2][nCol]};
        addRow(column, 3);
    }

    std::vector<int> order(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // std::mt19937's output sequence is fixed by the C++ standard, while the standard
    // distributions are not, so only the raw output is used here.
    if (options.bShuffle) {
        // Fisher-Yates with the generator's raw output, so a seed gives the same file on
        // every platform.
        std::mt19937 random(options.nSeed);
        for (size_t i = order.size() - 1; i > 0; --i) {
            const size_t j = static_cast<size_t>(random()) % (i + 1);
            std::swap(order[i], order[j]);
        }
    }
    const PixelSample* pSamples = image.GetSamples();
    // Each record holds the column, the row, the disparity and the red, green and blue values. For
    // example, index 401 is written as column 1, row 2.
    for (int nIndex : order) {
        const PixelSample& s = pSamples[nIndex];
        writer.Add(str, nIndex % kSide);
        str += pszSep;
        writer.Add(str, nIndex / kSide);
        str += pszSep;
        const double values[4] = {s.disparity, s.red, s.green, s.blue};
        addRow(values, 4);
    }
    // The header guarantees str is not empty. In one-line mode the trailing space becomes the
    // file's single newline.
    if (options.bOneLine)
        str.back() = '\n';
    return WriteFileSafely(strPath, str.data(), str.size(), "datafile");
}
