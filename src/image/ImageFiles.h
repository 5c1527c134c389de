// Standard image files for view images: colour output by extension next to the BMP writer, float
// depth maps (PFM, EXR, TIFF, or 16-bit PNG) and the RGB-D pair (colour PNG plus depth map)
// that other tools can read back. The encoders are those of ImageCodec.h.
//
// Every file is encoded in memory first and then written through WriteFileSafely (temporary
// file + rename), so a failed write never destroys an existing file. Rows go top first into the
// file: grid row H-1 (the top of the picture, row 0 being the bottom) is the file's first row.
#pragma once

#include <string>
#include <vector>

class CViewImage;

// The colour file a name asks for: PNG when it ends in ".png" (any case).
bool IsPngName(const std::string& strPath);
// The extension of the last component of a path, lower case, without the dot; empty when the
// name has none ("out", "/dev/null", "a.b/c").
std::string ExtensionOf(const std::string& strPath);
// Whether WriteImageFile writes a colour picture under this name: .png, .bmp, .jpg, .jpeg,
// .tif, .tiff (any case), or a name without an extension (a BMP, as the seed writes it, so a
// device such as /dev/null works too). Any other extension is refused, never written as BMP.
bool IsWritableColourName(const std::string& strPath);
// Whether WriteDepthMap writes a depth map under this name: .pfm, .exr, .tif, .tiff (floats)
// or .png (16-bit integers in units of a scale).
bool IsWritableDepthName(const std::string& strPath);

// The colours as an 8-bit RGB PNG, each channel through ColourToByte exactly as the BMP writer
// does (a colour grid is taken as it is). False for an image without a grid or with a side
// below 1.
bool EncodePng(const CViewImage& image, std::vector<unsigned char>& bytes);
// Writes EncodePng's bytes to the path safely; false (after a trace) when nothing or not all
// was written.
bool WritePng(const CViewImage& image, const char* pszPath);
// The colours as 8-bit RGB in the format the name asks for (IsWritableColourName): PNG, JPEG
// (quality 95), TIFF (deflate), or BMP (the seed's writer, bytes unchanged) for .bmp and names
// without an extension. False (after a trace) for another extension or a failed write.
bool WriteImageFile(const CViewImage& image, const char* pszPath);

// A single-channel float map, nWidth x nHeight values in grid order (element y * nWidth + x,
// row 0 the bottom row), encoded as PFM (".pfm"), EXR (".exr", one channel "Z") or TIFF
// (".tif", ".tiff", 32-bit floats); no time stamps, so the same values give the same bytes.
// False for another extension, an empty map or a failed encoding; *pstrError then says why.
bool EncodeFloatMap(const std::string& strPath, int nWidth, int nHeight,
                    const std::vector<float>& values, std::vector<unsigned char>& bytes,
                    std::string* pstrError);

// Writes a depth map: nWidth x nHeight depths in grid order (distance along the optical axis;
// 0 or NaN where nothing is known, +infinity for a point at infinity). ".pfm", ".exr", ".tif"
// and ".tiff" get floats as they are; ".png" gets 16-bit integers round(depth / dPngScale), 0 for
// what is unknown, at infinity or beyond 65535 units (the importer reads that back with the depth
// scale dPngScale). False with *pstrError saying why.
bool WriteDepthMap(const std::string& strPath, int nWidth, int nHeight,
                   const std::vector<double>& depth, double dPngScale, std::string* pstrError);

// Writes the image as RGB-D: its colours as PNG at pszColour and the depth of each sample
// (grid order, as for WriteDepthMap, width * height values) at pszDepth (PFM, EXR, TIFF, or
// 16-bit PNG with dPngScale). False with *pstrError naming the file and the fault; a failure on the
// depth map leaves the colour file written.
bool WriteRgbd(const CViewImage& image, const std::vector<double>& depth, const char* pszColour,
               const char* pszDepth, std::string* pstrError, double dPngScale = 0.001);
