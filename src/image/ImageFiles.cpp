// Colour and depth output of view images through the encoders of ImageCodec.h; the bytes go to
// disk through WriteFileSafely.
#include "image/ImageFiles.h"

#include "framework/Services.h"
#include "image/ImageCodec.h"
#include "image/SafeFile.h"
#include "image/ViewImage.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Compares the last characters of str, lowered for ASCII A-Z, against pszEnd as given, so pszEnd
// must be lower case. "photo.PNG" matches ".png", but ".PNG" given as pszEnd would never match.
bool EndsWithNoCase(const std::string& str, const char* pszEnd) {
    const std::string strEnd = pszEnd;
    if (str.size() < strEnd.size())
        return false;
    for (size_t i = 0; i < strEnd.size(); ++i) {
        char ch = str[str.size() - strEnd.size() + i];
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != strEnd[i])
            return false;
    }
    return true;
}

// The colours as 8-bit RGB, top row first: a colour grid as it is, samples through
// ColourToByte exactly as the BMP writer does. False for an image without pixels.
bool TopFirstColours(const CViewImage& image, std::vector<unsigned char>& pixels) {
    const PixelSample* pSamples = image.GetSamples();
    const unsigned char* pColours = image.GetColours();
    const int nWidth = image.GetWidth(), nHeight = image.GetHeight();
    // A grid is required even when pColours is present.
    if (!image.HasGrid() || nWidth < 1 || nHeight < 1)
        return false;
    const size_t nW = static_cast<size_t>(nWidth), nH = static_cast<size_t>(nHeight);
    pixels.resize(nW * nH * 3);
    for (size_t nRow = 0; nRow < nH; ++nRow) {
        // File row nRow (from the top) is grid row H-1-nRow.
        if (pColours) {
            std::memcpy(pixels.data() + nRow * nW * 3, pColours + (nH - 1 - nRow) * nW * 3, nW * 3);
            continue;
        }
        // For example, with nH = 3, file row 0 reads grid row 2.
        const PixelSample* pSample = pSamples + (nH - 1 - nRow) * nW;
        unsigned char* p = pixels.data() + nRow * nW * 3;
        for (size_t x = 0; x < nW; ++x, ++pSample, p += 3) {
            p[0] = ColourToByte(pSample->red);
            p[1] = ColourToByte(pSample->green);
            p[2] = ColourToByte(pSample->blue);
        }
    }
    return true;
}

bool EncodeColours(const CViewImage& image, ImageFormat eFormat, std::vector<unsigned char>& bytes,
                   std::string* pstrError) {
    bytes.clear();
    std::vector<unsigned char> pixels;
    // Set in advance so that a failure of TopFirstColours reports this text; EncodeImage replaces
    // it on its own failure.
    std::string strFault = "the image has no pixels";
    bool bOk = TopFirstColours(image, pixels);
    if (bOk) {
        // Three 8-bit channels, which PNG, JPEG and TIFF all accept according to EncodeImage.
        const PixelView view{image.GetWidth(), image.GetHeight(), 3, SampleType::UInt8,
                             pixels.data()};
        bOk = EncodeImage(eFormat, view, bytes, strFault);
    }
    if (!bOk && pstrError)
        *pstrError = strFault;
    return bOk;
}

} // namespace

bool IsPngName(const std::string& strPath) {
    return EndsWithNoCase(strPath, ".png");
}

bool EncodePng(const CViewImage& image, std::vector<unsigned char>& bytes) {
    // No error string is passed, so the caller learns only success or failure.
    return EncodeColours(image, ImageFormat::Png, bytes, nullptr);
}

bool WritePng(const CViewImage& image, const char* pszPath) {
    const std::string strPath = pszPath ? pszPath : "";
    std::vector<unsigned char> bytes;
    // Encoding first means an image without a grid never creates or empties the target.
    if (strPath.empty() || !EncodePng(image, bytes)) {
        TraceLine("can't open imagefile %s!", strPath.c_str());
        return false;
    }
    return WriteFileSafely(strPath, bytes.data(), bytes.size(), "imagefile");
}

std::string ExtensionOf(const std::string& strPath) {
    // Only '/' counts as a folder separator. A dot before the last slash, as in "v1.2/name", gives
    // no extension, and "name." gives an empty one.
    const size_t nSlash = strPath.rfind('/');
    const size_t nDot = strPath.rfind('.');
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
        return "";
    std::string strExt = strPath.substr(nDot + 1);
    // Lowered so that "IMG.JPG" and "img.jpg" map to the same format.
    for (char& ch : strExt)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return strExt;
}

bool IsWritableColourName(const std::string& strPath) {
    const std::string strExt = ExtensionOf(strPath);
    // An empty extension counts as writable because WriteImageFile writes BMP for it.
    return strExt.empty() || strExt == "png" || strExt == "bmp" || strExt == "jpg" ||
           strExt == "jpeg" || strExt == "tif" || strExt == "tiff";
}

bool IsWritableDepthName(const std::string& strPath) {
    const std::string strExt = ExtensionOf(strPath);
    return strExt == "pfm" || strExt == "exr" || strExt == "tif" || strExt == "tiff" ||
           strExt == "png";
}

bool WriteImageFile(const CViewImage& image, const char* pszPath) {
    const std::string strPath = pszPath ? pszPath : "";
    const std::string strExt = ExtensionOf(strPath);
    // A name with no extension, or one ending in a dot, is written as BMP by the image's own
    // writer.
    if (strExt.empty() || strExt == "bmp")
        return image.WriteBmp(pszPath);
    if (strExt == "png")
        return WritePng(image, pszPath);
    // After png and bmp, only jpg, jpeg, tif and tiff remain accepted. Anything else is refused,
    // and the trace names its extension.
    if (!IsWritableColourName(strPath)) {
        TraceLine("can't write imagefile %s: .%s is not a picture format (png, bmp, jpg, tif)!",
                  strPath.c_str(), strExt.c_str());
        return false;
    }
    std::vector<unsigned char> bytes;
    const ImageFormat eFormat =
        strExt == "jpg" || strExt == "jpeg" ? ImageFormat::Jpeg : ImageFormat::Tiff;
    if (!EncodeColours(image, eFormat, bytes, nullptr)) {
        TraceLine("can't open imagefile %s!", strPath.c_str());
        return false;
    }
    return WriteFileSafely(strPath, bytes.data(), bytes.size(), "imagefile");
}

bool EncodeFloatMap(const std::string& strPath, int nWidth, int nHeight,
                    const std::vector<float>& values, std::vector<unsigned char>& bytes,
                    std::string* pstrError) {
    bytes.clear();
    if (nWidth < 1 || nHeight < 1 ||
        values.size() != static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight)) {
        if (pstrError)
            *pstrError = "no values to write";
        return false;
    }
    const size_t nW = static_cast<size_t>(nWidth), nH = static_cast<size_t>(nHeight);
    // values arrives bottom row first, and this copy puts the top row first, as PixelView expects.
    // With nH = 2, values row 1 becomes topFirst row 0.
    std::vector<float> topFirst(values.size());
    for (size_t nRow = 0; nRow < nH; ++nRow)
        std::copy(values.begin() + (nH - 1 - nRow) * nW, values.begin() + (nH - nRow) * nW,
                  topFirst.begin() + nRow * nW);
    const std::string strExt = ExtensionOf(strPath);
    // png is not accepted here, since WriteDepthMap writes that name as 16-bit integers before
    // calling this.
    const bool bKnown = strExt == "exr" || strExt == "pfm" || strExt == "tif" || strExt == "tiff";
    if (bKnown) {
        const ImageFormat eFormat = strExt == "exr"   ? ImageFormat::Exr
                                    : strExt == "pfm" ? ImageFormat::Pfm
                                                      : ImageFormat::Tiff;
        const PixelView view{nWidth, nHeight, 1, SampleType::Float, topFirst.data()};
        std::string strFault;
        if (EncodeImage(eFormat, view, bytes, strFault))
            return true;
        if (pstrError)
            *pstrError = strFault;
        return false;
    }
    if (pstrError)
        *pstrError = "a float map is written as .pfm, .exr, .tif or .tiff";
    return false;
}

bool WriteDepthMap(const std::string& strPath, int nWidth, int nHeight,
                   const std::vector<double>& depth, double dPngScale, std::string* pstrError) {
    // Sizes at or below 0 give a count of 0, so no product of negative ints is formed.
    const size_t nCount =
        nWidth > 0 && nHeight > 0 ? static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) : 0;
    if (nCount == 0 || depth.size() != nCount) {
        if (pstrError)
            *pstrError = "no depth values to write";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (IsPngName(strPath)) {
        // !(dPngScale > 0.0) also rejects NaN. Infinity is refused separately, since every depth
        // divided by it would become 0.
        if (!(dPngScale > 0.0) || !std::isfinite(dPngScale)) {
            if (pstrError)
                *pstrError = "the depth scale must be a number above 0";
            return false;
        }
        const size_t nW = static_cast<size_t>(nWidth), nH = static_cast<size_t>(nHeight);
        std::vector<uint16_t> units(nCount);
        for (size_t nRow = 0; nRow < nH; ++nRow)
            for (size_t x = 0; x < nW; ++x) {
                // Units are depth divided by dPngScale, rounded half up by floor(x + 0.5). Depth
                // 1.234 with scale 0.001 is 1234 units, and 1234.5 becomes 1235. 65535.4 becomes
                // 65535, while 65535.5 is out of range and stored as 0.
                const double dUnits = depth[(nH - 1 - nRow) * nW + x] / dPngScale;
                // Checked before the conversion: NaN and values out of range stay 0, unknown.
                units[nRow * nW + x] =
                    dUnits > 0.0 && dUnits < 65535.5
                        ? static_cast<uint16_t>(static_cast<int>(std::floor(dUnits + 0.5)))
                        : 0;
            }
        const PixelView view{nWidth, nHeight, 1, SampleType::UInt16, units.data()};
        std::string strFault;
        if (!EncodeImage(ImageFormat::Png, view, bytes, strFault)) {
            if (pstrError)
                *pstrError = strFault;
            return false;
        }
    } else {
        std::vector<float> values(nCount);
        // NaN and infinities pass through the cast unchanged. Only finite magnitudes above the
        // float maximum are replaced: 1e39 becomes +infinity and -1e39 becomes -infinity.
        for (size_t i = 0; i < nCount; ++i) {
            // A finite double beyond the float range has no float value: it is that far away.
            const double d = depth[i];
            const double dMax = std::numeric_limits<float>::max();
            const float fInf = std::numeric_limits<float>::infinity();
            values[i] = std::isfinite(d) && std::fabs(d) > dMax ? (d > 0 ? fInf : -fInf)
                                                                : static_cast<float>(d);
        }
        // EncodeFloatMap picks the format from the extension. png was handled above, so only pfm,
        // exr, tif and tiff encode there.
        if (!EncodeFloatMap(strPath, nWidth, nHeight, values, bytes, pstrError))
            return false;
    }
    // Any write failure is reported with this one generic text.
    if (!WriteFileSafely(strPath, bytes.data(), bytes.size(), "depthfile")) {
        if (pstrError)
            *pstrError = "cannot write the file";
        return false;
    }
    return true;
}

bool WriteRgbd(const CViewImage& image, const std::vector<double>& depth, const char* pszColour,
               const char* pszDepth, std::string* pstrError, double dPngScale) {
    const std::string strColour = pszColour ? pszColour : "";
    const std::string strDepth = pszDepth ? pszDepth : "";
    // Prefixes the file concerned, so the message names whichever of the two files failed.
    auto fail = [&](const std::string& strFile, const std::string& strFault) {
        if (pstrError)
            *pstrError = strFile + ": " + strFault;
        return false;
    };
    const int nWidth = image.GetWidth(), nHeight = image.GetHeight();
    // Every check runs before either file is written, so a wrong depth count or a refused name
    // writes nothing.
    if (!image.HasGrid() || nWidth < 1 || nHeight < 1)
        return fail(strColour, "the image has no pixels");
    const size_t nCount = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
    if (depth.size() != nCount)
        return fail(strDepth, "the depth holds " + std::to_string(depth.size()) + " values for " +
                                  std::to_string(nCount) + " pixels");
    if (!IsPngName(strColour))
        return fail(strColour, "the colour image of an RGB-D pair is written as .png");
    if (!IsWritableDepthName(strDepth))
        return fail(strDepth, "a depth map is written as .pfm, .exr, .tif, .tiff or .png");
    // The colour file is written first, so if the depth map then fails, the colour file is already
    // on disk.
    if (!WritePng(image, strColour.c_str()))
        return fail(strColour, "cannot write the file");
    std::string strFault;
    // dPngScale matters only when the depth name ends in .png.
    if (!WriteDepthMap(strDepth, nWidth, nHeight, depth, dPngScale, &strFault))
        return fail(strDepth, strFault);
    return true;
}
