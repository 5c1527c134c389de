// Pictures for the importers: opened, checked from the header (size against the warp's own
// limit, channels, sample type) before a pixel is decoded, then decoded into compact arrays.
#include "image/ImportSteps.h"

#include "image/ViewImage.h"

namespace {

// Gives the noun phrase used in fault texts. Any kind other than Colour or DepthMap is named
// "disparity map".
const char* KindName(PictureKind eKind) {
    return eKind == PictureKind::Colour     ? "colour image"
           : eKind == PictureKind::DepthMap ? "depth map"
                                            : "disparity map";
}

// Colour accepts 1 or 3 channels of UInt8 or UInt16. A depth map accepts one channel of Float,
// Half or UInt16. A disparity map accepts one channel of Float or Half only. On a rejection
// strFault names what was found and what is accepted; on success strFault is left as it was.
bool CheckChannels(const ImageHeader& header, PictureKind eKind, std::string& strFault) {
    const int nChannels = header.nChannels;
    if (eKind == PictureKind::Colour) {
        if (nChannels != 1 && nChannels != 3) {
            // Two or four channels are marked as carrying alpha, so 4 gives "4 channels (with
            // alpha); a colour image has 3 (RGB) or 1 (grey)".
            strFault = std::to_string(nChannels) + " channels" +
                       (nChannels == 2 || nChannels == 4 ? " (with alpha)" : "") +
                       "; a colour image has 3 (RGB) or 1 (grey)";
            return false;
        }
        if (header.eType != SampleType::UInt8 && header.eType != SampleType::UInt16) {
            strFault = std::string(SampleTypeName(header.eType)) +
                       " colour values; a colour image has 8 or 16 bits per channel";
            return false;
        }
        return true;
    }
    const char* pszWhat = eKind == PictureKind::DepthMap ? "depth" : "disparity";
    if (nChannels != 1) {
        strFault = std::to_string(nChannels) + " channels; a " + pszWhat + " map has one";
        return false;
    }
    const bool bFloat = header.eType == SampleType::Float || header.eType == SampleType::Half;
    const bool bIntegersAllowed = eKind == PictureKind::DepthMap;
    // UInt16 passes only for a depth map. A UInt16 disparity map fails with "... values; a
    // disparity map holds floats".
    if (!bFloat && !(bIntegersAllowed && header.eType == SampleType::UInt16)) {
        strFault = std::string(SampleTypeName(header.eType)) + " values; a " + pszWhat +
                   " map holds " + (bIntegersAllowed ? "16-bit integers or floats" : "floats");
        return false;
    }
    return true;
}

} // namespace

// For example, 640 and 480 give "640 x 480".
std::string SizeText(int nWidth, int nHeight) {
    return std::to_string(nWidth) + " x " + std::to_string(nHeight);
}

// Everything is judged from the header alone. picture is reset first, so a failure leaves a
// default CheckedPicture. On success picture owns the reader, ready for DecodeColour or DecodeMap.
bool OpenPicture(const std::string& strPath, PictureKind eKind, CheckedPicture& picture,
                 std::string& strFault) {
    picture = CheckedPicture();
    std::unique_ptr<CImageReader> pReader = OpenImageFile(strPath, strFault);
    if (!pReader)
        return false;
    const ImageHeader& header = pReader->Header();
    constexpr int nMax = CViewImage::kMaxSourceSide;
    // For example, 1 x 500 and 4097 x 10 fail, while 2 x 2 and 4096 x 4096 pass.
    if (header.nWidth < 2 || header.nHeight < 2 || header.nWidth > nMax || header.nHeight > nMax) {
        strFault = std::string("a ") + KindName(eKind) + " of " +
                   SizeText(header.nWidth, header.nHeight) + " pixels; the warp takes 2 to " +
                   std::to_string(nMax) + " pixels a side";
        return false;
    }
    if (!CheckChannels(header, eKind, strFault))
        return false;
    picture.nWidth = header.nWidth;
    picture.nHeight = header.nHeight;
    picture.pReader = std::move(pReader);
    return true;
}

// i is the pixel index (y * width + x) and k the channel 0..2. With 3 channels, i = 5 and k = 2
// read element 17. With one (grey) channel, k is ignored, so all three colours read the same
// value.
double DecodedColour::Value(size_t i, int k) const {
    const size_t nAt =
        i * static_cast<size_t>(nChannels) + (nChannels == 3 ? static_cast<size_t>(k) : 0);
    // 16 bits onto the 0..255 scale: 65535 / 257 is exactly 255.
    return b16 ? wide[nAt] / 257.0 : static_cast<double>(narrow[nAt]);
}

// Decodes in the stored type, 8 or 16 bits, so no precision is lost. Only the matching array is
// resized and filled; the other is left as it was. The value count comes from the header: decoded
// bytes divided by bytes per sample.
bool DecodeColour(CheckedPicture& picture, DecodedColour& colour, std::string& strFault) {
    const ImageHeader& header = picture.pReader->Header();
    colour.nChannels = header.nChannels;
    colour.b16 = header.eType == SampleType::UInt16;
    const size_t nValues =
        static_cast<size_t>(header.DecodedBytes(header.eType) / SampleBytes(header.eType));
    if (colour.b16) {
        colour.wide.resize(nValues);
        return picture.pReader->Decode(SampleType::UInt16, colour.wide.data(), strFault);
    }
    colour.narrow.resize(nValues);
    return picture.pReader->Decode(SampleType::UInt8, colour.narrow.data(), strFault);
}

// Asks the reader for Float samples whatever the stored type. This needs one channel, which
// OpenPicture checked for maps, so width * height values fill the map.
bool DecodeMap(CheckedPicture& picture, std::vector<float>& values, std::string& strFault) {
    values.resize(static_cast<size_t>(picture.nWidth) * static_cast<size_t>(picture.nHeight));
    return picture.pReader->Decode(SampleType::Float, values.data(), strFault);
}
