// The calls behind the bindings.
#include "Calls.h"

#include "ArraySource.h"
#include "Sources.h"
#include "image/ImageCodec.h"
#include "image/ImageFiles.h"
#include "synth/Metrics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Counts the objects that are not None.
int OptionCount(std::initializer_list<const py::object*> objects) {
    int n = 0;
    for (const py::object* p : objects)
        n += p->is_none() ? 0 : 1;
    return n;
}

// "auto" picks Seed only for a data file with one view; every other source is synthesized.
ERaster RasterOf(const PySource& source, const std::string& strRaster) {
    if (strRaster == "seed")
        return ERaster::Seed;
    if (strRaster == "synth")
        return ERaster::Synth;
    if (strRaster == "auto")
        return source.bDataFile && source.views.size() == 1 ? ERaster::Seed : ERaster::Synth;
    throw py::value_error("raster: \"auto\", \"seed\" or \"synth\", not \"" + strRaster + "\"");
}

} // namespace

// The camera of the keyword arguments of Source.camera and Source.render.
PyCamera BuildCamera(const PySource& source, const py::object& free, const py::object& focus,
                     const py::object& pose, const py::object& center, const py::object& rotation,
                     const py::object& intrinsics, const py::object& size, const py::object& window,
                     const py::object& cop, const py::object& P) {
    // at(0) throws std::out_of_range for a source with no views; the free and focus moves are
    // built from this first view.
    const CViewImage& first = *source.views.at(0);
    // center= and rotation= count as one choice; intrinsics=, size= and window= are extras.
    // Example: pose= with window= gives 1 and passes; free= with focus= gives 2 and fails.
    const int nGiven = OptionCount({&free, &focus, &pose, &cop}) +
                       (center.is_none() && rotation.is_none() ? 0 : 1);
    if (nGiven != 1)
        throw py::value_error("give exactly one camera: free=, focus=, pose=, center= with "
                              "rotation=, or cop= with P=");
    PyCamera camera;
    if (!free.is_none()) {
        // Six numbers: the first three go as scalars, the last three as a pointer into v.
        const std::vector<double> v = Numbers(free, 6, "free");
        BuildFreeMoveCamera(v[0], v[1], v[2], v.data() + 3, first, camera.cop, camera.P);
    } else if (!focus.is_none()) {
        const std::vector<double> v = Numbers(focus, 4, "focus");
        BuildFocusMoveCamera(v[0], v[1], v[2], v[3], first, camera.cop, camera.P);
    } else if (!cop.is_none()) {
        if (P.is_none())
            throw py::value_error("cop= needs P= (the 3 x 3 matrix with the columns a, b, c)");
        const std::vector<double> c = Numbers(cop, 3, "cop");
        std::memcpy(camera.cop, c.data(), sizeof camera.cop);
        Matrix(P, 3, 3, "P", &camera.P[0][0]);
    } else {
        // Reached for pose= or for center=/rotation=, even when only one of the pair was given,
        // hence the check below.
        ArrayPose p;
        if (!pose.is_none()) {
            p = PoseFromObject(pose);
        } else {
            if (center.is_none() || rotation.is_none())
                throw py::value_error("center= and rotation= go together");
            const std::vector<double> c = Numbers(center, 3, "center");
            std::memcpy(p.C, c.data(), sizeof p.C);
            Matrix(rotation, 3, 3, "rotation", &p.R[0][0]);
            p.bPose = true;
        }
        std::optional<PinholeIntrinsics> k;
        int nW = 0, nH = 0;
        if (!intrinsics.is_none()) {
            if (size.is_none())
                throw py::value_error("intrinsics= needs size=(width, height) of the frame");
            k = IntrinsicsFromObject(intrinsics);
            const std::vector<double> s = Numbers(size, 2, "size");
            // Numbers has already refused NaN and infinities, so this tests range and wholeness
            // only: (640.5, 480) and (0, 480) both fail.
            if (!(s[0] >= 1 && s[1] >= 1 && s[0] <= CViewImage::kMaxWindowSide &&
                  s[1] <= CViewImage::kMaxWindowSide) ||
                s[0] != std::floor(s[0]) || s[1] != std::floor(s[1]))
                throw py::value_error("size: two whole numbers from 1 to " +
                                      std::to_string(CViewImage::kMaxWindowSide));
            nW = static_cast<int>(s[0]);
            nH = static_cast<int>(s[1]);
        }
        // With no intrinsics=, k stays empty and the size 0 x 0, both passed to PoseCamera as they
        // are.
        camera = PoseCamera(source, p, k, nW, nH);
    }
    // Checked after the camera is built, so intrinsics= or size= with free=, focus= or cop= still
    // fails here.
    if ((!intrinsics.is_none() || !size.is_none()) && pose.is_none() && center.is_none())
        throw py::value_error("intrinsics= and size= go with pose= or center=/rotation=");
    if (!window.is_none()) {
        const std::vector<double> w = Numbers(window, 4, "window");
        for (int k = 0; k < 4; ++k) {
            // The 1e9 bound keeps each value inside int before the cast.
            if (w[k] != std::floor(w[k]) || std::fabs(w[k]) > 1e9)
                throw py::value_error("window: four whole numbers x0, y0, width, height");
            camera.window[k] = static_cast<int>(w[k]);
        }
        camera.bWindow = true;
    }
    return camera;
}

// Renders into a fresh PyRendering and turns the engine's fault into the module's exceptions.
std::shared_ptr<PyRendering> Render(const PySource& source, const PyCamera& camera,
                                    const std::string& strRaster, bool bFill, unsigned nThreads) {
    PyRenderOptions options;
    options.eRaster = RasterOf(source, strRaster);
    options.bFillHoles = bFill;
    options.nThreads = nThreads;
    auto pOut = std::make_shared<PyRendering>();
    std::string strError;
    ERenderFault fault;
    {
        // The GIL is dropped for the engine's work, which touches no Python object, so other
        // Python threads can run meanwhile.
        py::gil_scoped_release release;
        fault = RenderView(source, camera, options, *pOut, strError);
    }
    if (fault == ERenderFault::TooCostly)
        throw TooCostlyError(strError);
    // pybind11 turns std::bad_alloc into MemoryError.
    if (fault == ERenderFault::OutOfMemory)
        throw std::bad_alloc();
    // Any other fault is a plain Error with the engine's message.
    if (fault != ERenderFault::None)
        throw MorrowError(strError);
    return pOut;
}

py::dict ReportDict(const PyRendering& r) {
    py::dict d;
    d["raster"] = r.eRaster == ERaster::Seed ? "seed" : "synth";
    d["window"] = py::make_tuple(r.nXOff, r.nYOff, r.nWidth, r.nHeight);
    d["zone"] = r.epipole.nZone;
    d["epipole"] = py::make_tuple(r.epipole.nEx, r.epipole.nEy);
    d["w"] = r.epipole.dW;
    d["degenerate"] = r.epipole.bDegenerate;
    d["cut"] = r.bCut;
    // Each message's count is keyed by its text; two messages with one text leave the later count.
    py::dict messages;
    for (const WarpReport::Message& m : r.messages)
        messages[py::str(m.strText)] = m.nCount;
    d["messages"] = messages;
    // The synthesis keys appear only when the rendering holds a synthesis result.
    if (r.pSynth) {
        d["holes"] = r.synthReport.nHoles;
        d["bridge_only"] = r.synthReport.nBridgeOnly;
        d["filled"] = r.synthReport.bFilled;
        d["threads"] = r.synthReport.nThreads;
        py::list views;
        for (const SynthViewReport& v : r.synthReport.views)
            views.append(py::dict(py::arg("epipole") = py::make_tuple(v.ex, v.ey),
                                  py::arg("w") = v.dW, py::arg("drawn") = v.nDrawn,
                                  py::arg("bridge") = v.nBridge));
        d["views"] = views;
    }
    return d;
}

py::dict ScoresDict(const QualityScores& s) {
    py::dict d;
    d["psnr"] = s.dPsnr;
    d["psnr_drawn"] = s.dPsnrDrawn;
    d["ssim"] = s.dSsim;
    d["mse"] = s.dMse;
    d["mse_drawn"] = s.dMseDrawn;
    d["coverage"] = s.dCoverage;
    d["drawn"] = s.nDrawn;
    d["positions"] = s.nPositions;
    return d;
}

// The rendering placed into the captured frame of its camera and scored against it.
py::dict ScoreRendering(PyRendering& r, const py::handle& reference) {
    // The reference goes through PictureFromArray, so it arrives in grid order like the
    // rendering's colours.
    RgbPicture ref, window;
    PictureFromArray(reference, "reference", ref.nWidth, ref.nHeight, ref.rgb);
    QualityScores scores;
    {
        py::gil_scoped_release release;
        // FormDepth runs before seen is read, as the holes property does.
        r.FormDepth();
        window.nWidth = r.nWidth;
        window.nHeight = r.nHeight;
        const unsigned char* p = r.Colours();
        window.rgb.assign(p, p + static_cast<size_t>(r.nWidth) * r.nHeight * 3);
        PlacedWindow all, seen;
        // Placed twice: once without a mask for the whole picture, once with seen to give the
        // drawn positions that ScorePicture scores.
        PlaceWindow(window, nullptr, r.nXOff, r.nYOff, ref.nWidth, ref.nHeight, all);
        PlaceWindow(window, &r.seen, r.nXOff, r.nYOff, ref.nWidth, ref.nHeight, seen);
        if (!ScorePicture(all.picture, seen.drawn, ref, scores))
            throw py::value_error("reference: a picture of 1 or more positions is needed");
    }
    return ScoresDict(scores);
}

// The colours are copied into a new buffer handed to the image with SetColours; p itself is only
// read.
void WriteColours(const std::string& strPath, int nWidth, int nHeight, const unsigned char* p) {
    CViewImage image;
    auto* pColours = new unsigned char[static_cast<size_t>(nWidth) * nHeight * 3];
    std::memcpy(pColours, p, static_cast<size_t>(nWidth) * nHeight * 3);
    image.SetColours(pColours);
    image.SetWidth(nWidth);
    image.SetHeight(nHeight);
    if (!WriteImageFile(image, strPath.c_str()))
        throw MorrowError(strPath + ": cannot write the image");
}

void SaveRendering(const PyRendering& r, const std::string& strPath) {
    py::gil_scoped_release release;
    // A warped image, when present, is written as it stands; otherwise the colour grid is.
    if (r.pWarped) {
        if (!WriteImageFile(*r.pWarped, strPath.c_str()))
            throw MorrowError(strPath + ": cannot write the image");
    } else {
        WriteColours(strPath, r.nWidth, r.nHeight, r.Colours());
    }
}

std::shared_ptr<PySource> FromArrays(const py::object& colour, const py::object& depth,
                                     const py::object& disparity, const py::object& intrinsics,
                                     double dDepthScale, const py::object& baseline, double dDoffs,
                                     const py::object& pose, const std::string& strName) {
    ArrayViewInput in;
    // The colour comes first: its size is the one the map must match.
    ColourFromArray(colour, in.nWidth, in.nHeight, in.rgb);
    // Exactly one of depth= and disparity= is needed: both None and both given are refused alike.
    if (depth.is_none() == disparity.is_none())
        throw py::value_error("give depth= or disparity= (one of them)");
    in.bDisparity = !disparity.is_none();
    MapFromArray(in.bDisparity ? disparity : depth, in.bDisparity ? "disparity" : "depth",
                 in.nWidth, in.nHeight, in.depth);
    in.intrinsics = IntrinsicsFromObject(intrinsics);
    in.dDepthScale = dDepthScale;
    // dDepthScale is stored either way; BuildArrayView checks it only for depth, and baseline and
    // doffs only for disparity.
    if (in.bDisparity) {
        if (baseline.is_none())
            throw py::value_error("disparity= needs baseline= (and doffs= when not 0)");
        // cast<double> raises a cast error for a baseline that is not a number.
        in.dBaseline = baseline.cast<double>();
        in.dDoffs = dDoffs;
    }
    const ArrayPose p = PoseFromObject(pose);
    // The pose's R and C are copied into rotation and position by the sizes of R and C.
    std::memcpy(in.pose.rotation, p.R, sizeof p.R);
    std::memcpy(in.pose.position, p.C, sizeof p.C);
    in.strName = strName;
    auto pImage = std::make_shared<CViewImage>();
    ImportReport report;
    std::string strError;
    bool bOk;
    {
        // Building runs without the GIL; in has been filled from the Python objects beforehand.
        py::gil_scoped_release release;
        bOk = BuildArrayView(in, *pImage, report, strError);
    }
    if (!bOk)
        throw SourceError(strError);
    // A source of one view; bDataFile keeps its default.
    auto pSource = std::make_shared<PySource>();
    pSource->strName = strName;
    pSource->views.push_back(pImage);
    return pSource;
}

py::array ReadPicture(const std::string& strPath) {
    std::string strFault;
    std::vector<std::uint16_t> samples;
    int nWidth = 0, nHeight = 0, nChannels = 0;
    bool bSixteen = false;
    {
        py::gil_scoped_release release;
        // A failed open leaves pReader null with strFault set, and samples stays empty.
        std::unique_ptr<CImageReader> pReader = OpenImageFile(strPath, strFault);
        if (pReader) {
            const ImageHeader& header = pReader->Header();
            nWidth = header.nWidth;
            nHeight = header.nHeight;
            nChannels = header.nChannels;
            bSixteen = header.eType == SampleType::UInt16;
            // Sized from the header before anything is decoded: a picture no view could match is
            // refused, not allocated.
            if (nWidth < 1 || nHeight < 1 || nWidth > CViewImage::kMaxWindowSide ||
                nHeight > CViewImage::kMaxWindowSide ||
                static_cast<long>(nWidth) * nHeight > CViewImage::kMaxWindowArea)
                strFault = std::to_string(nWidth) + " x " + std::to_string(nHeight) +
                           " pixels; pictures up to " + std::to_string(CViewImage::kMaxWindowSide) +
                           " a side are read";
            else if ((header.eType != SampleType::UInt8 && !bSixteen) || nChannels < 1 ||
                     nChannels > 4)
                strFault = std::string(SampleTypeName(header.eType)) +
                           " samples; 8 or 16-bit integers, grey or RGB, are read";
            else {
                // Every sample type is decoded as 16-bit samples, nChannels to a pixel.
                samples.resize(static_cast<size_t>(nWidth) * nHeight * nChannels);
                if (!pReader->Decode(SampleType::UInt16, samples.data(), strFault))
                    samples.clear();
            }
        }
    }
    // Empty samples means no picture: the open, the size or type check, or the decode failed, each
    // leaving strFault.
    if (samples.empty())
        throw SourceError(strPath + ": " + strFault);
    py::array_t<std::uint8_t> a({nHeight, nWidth, 3});
    std::uint8_t* p = a.mutable_data();
    const size_t nCount = static_cast<size_t>(nWidth) * nHeight;
    for (size_t i = 0; i < nCount; ++i)
        for (int c = 0; c < 3; ++c) {
            // As morrow-warp reads a captured image: grey gives all three channels, alpha is
            // ignored, 16 bits are rounded onto 0..255 (8-bit samples arrive times 257).
            const std::uint16_t v = samples[i * nChannels + (nChannels < 3 ? 0 : c)];
            // Channel 0 serves all three for one or two channels, and the first three are taken
            // for three or four. Example: 16-bit 65535 gives (65535 + 128) / 257 = 255; 8-bit 200
            // arrives as 51400 and gives 200 exactly.
            p[i * 3 + c] = static_cast<std::uint8_t>(bSixteen ? (v + 128u) / 257u : v / 257u);
        }
    return a;
}
