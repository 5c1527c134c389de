// The steps the importers share (RgbdImport.cpp, ViewSet.cpp): pictures opened and checked from
// their headers (SourceReading.cpp), and the view image built from decoded values with its
// unknown depths filled (HoleFill.cpp). Not for callers outside image/.
#pragma once

#include "image/ImageCodec.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"

#include <memory>
#include <string>
#include <vector>

class CViewImage;

// A picture opened and checked from its header only: a size the warp takes (2 to
// CViewImage::kMaxSourceSide a side) and the channels and sample types of its kind. strFault
// says what is wrong, without the file's name.
struct CheckedPicture {
    std::unique_ptr<CImageReader> pReader;
    int nWidth = 0, nHeight = 0;
};
enum class PictureKind { Colour, DepthMap, DisparityMap };
bool OpenPicture(const std::string& strPath, PictureKind eKind, CheckedPicture& picture,
                 std::string& strFault);
// "W x H".
std::string SizeText(int nWidth, int nHeight);

// The decoded colours, top row first: 8-bit or 16-bit RGB or grey.
struct DecodedColour {
    int nChannels = 0;
    bool b16 = false;
    std::vector<unsigned char> narrow;
    std::vector<uint16_t> wide;
    // Red, green or blue (k) of sample i on the 0..255 scale (16 bits divided by 257).
    double Value(size_t i, int k) const;
};
bool DecodeColour(CheckedPicture& picture, DecodedColour& colour, std::string& strFault);
// A one-channel map as floats, top row first.
bool DecodeMap(CheckedPicture& picture, std::vector<float>& values, std::string& strFault);

// Generalized disparity of a sample whose depth is unknown.
constexpr double kUnknownDisparity = -1.0;

// What BuildViewImage makes of a source: the grid's samples (top-first colours, disparities in
// grid order as below), the camera's intrinsics, and the names for messages.
struct SourceParts {
    std::string strName;      // the image's file name
    std::string strDepthFile; // named by the message when no depth is usable
    int nWidth = 0, nHeight = 0;
    PinholeIntrinsics intrinsics;
    ViewPose pose; // where the camera stands in the world (the origin by default)
};
// A grid of nWidth x nHeight samples whose alpha holds the disparity of file pixel
// (x, H-1-y), kUnknownDisparity where unknown; the colours are set by the caller.
std::unique_ptr<PixelSample[]> NewSampleGrid(int nWidth, int nHeight);
// Fills the unknown disparities (see ImportRgbd), sets the camera at the origin and the scene
// bounds and, only if all of it is usable by the warp, moves everything into image. False with
// report.strError naming the file and the fault.
bool BuildViewImage(const SourceParts& parts, std::unique_ptr<PixelSample[]> pSamples,
                    CViewImage& image, ImportReport& report);
// The intrinsics give a camera the warp can use for a picture of nHeight rows: fx, fy above 0
// with 1/fx, 1/fy and the matrix finite and invertible. strFault says what is wrong.
bool CheckIntrinsics(const PinholeIntrinsics& in, int nHeight, std::string& strFault);

// One camera of a stereo folder: 0 is im0.png with disp0.pfm at the origin (ImportStereoFolder),
// 1 is im1.png with disp1.pfm at (baseline, 0, 0) with cam1's intrinsics (x_left = x_right + d
// for disp1). The calibration is read by the caller.
bool ImportStereoCamera(const std::string& strFolder, const StereoCalib& calib, int nCamera,
                        CViewImage& image, ImportReport& report);
// A finite number in the C locale, the whole text (a leading + allowed).
bool ParseNumber(const std::string& str, double& dValue);
// The text without the spaces, tabs and line ends around it.
std::string TrimSpace(const std::string& str);
