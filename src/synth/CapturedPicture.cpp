#include "synth/CapturedPicture.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/ImageCodec.h"

namespace {

// Turns rows that run top first (as files hold them) into grid order, row 0 the bottom row.
void FlipRows(RgbPicture& picture) {
    const size_t nRow = static_cast<size_t>(picture.nWidth) * 3;
    for (int y = 0; y < picture.nHeight / 2; ++y)
        std::swap_ranges(picture.rgb.begin() + y * nRow, picture.rgb.begin() + (y + 1) * nRow,
                         picture.rgb.begin() + (picture.nHeight - 1 - y) * nRow);
}

// The samples of an 8 or 16-bit image (1 to 4 channels), rows top first, 8-bit values times 257,
// after its size was checked against nWidth x nHeight from the header alone. False with the
// fault (without the file's name).
bool ReadImageSamples(const std::string& strPath, int nWidth, int nHeight, int* pnChannels,
                      bool* pbSixteen, std::vector<std::uint16_t>& samples, std::string& strFault) {
    std::unique_ptr<CImageReader> pReader = OpenImageFile(strPath, strFault);
    if (!pReader)
        return false;
    const ImageHeader& header = pReader->Header();
    if (header.nWidth != nWidth || header.nHeight != nHeight) {
        strFault = std::to_string(header.nWidth) + " x " + std::to_string(header.nHeight) +
                   ", but the captured image of the new camera must be the first view's size, " +
                   std::to_string(nWidth) + " x " + std::to_string(nHeight);
        return false;
    }
    if ((header.eType != SampleType::UInt8 && header.eType != SampleType::UInt16) ||
        header.nChannels < 1 || header.nChannels > 4) {
        strFault = std::string("a captured image of ") + SampleTypeName(header.eType) +
                   " samples; 8 or 16-bit integers, grey or RGB, are compared";
        return false;
    }
    *pnChannels = header.nChannels;
    *pbSixteen = header.eType == SampleType::UInt16;
    samples.resize(static_cast<size_t>(nWidth) * nHeight * header.nChannels);
    return pReader->Decode(SampleType::UInt16, samples.data(), strFault);
}

} // namespace

// The captured image: 8 or 16 bits, grey or RGB (an alpha channel is ignored; 16-bit values
// are rounded onto 0..255 by dividing by 257), of exactly nWidth x nHeight, which is checked from
// the header before anything is decoded. False with the one line naming the file and the fault.
bool ReadCapturedPicture(const std::string& strPath, int nWidth, int nHeight, RgbPicture& picture,
                         std::string& strError) {
    int nChannels = 0;
    bool bSixteen = false;
    std::vector<std::uint16_t> samples;
    std::string strFault;
    if (!ReadImageSamples(strPath, nWidth, nHeight, &nChannels, &bSixteen, samples, strFault)) {
        strError = strPath + ": " + strFault;
        return false;
    }
    const size_t nCount = static_cast<size_t>(nWidth) * nHeight;
    picture.nWidth = nWidth;
    picture.nHeight = nHeight;
    picture.rgb.resize(nCount * 3);
    for (size_t i = 0; i < nCount; ++i)
        for (int c = 0; c < 3; ++c) {
            // Grey (with or without alpha) gives all three channels; 8-bit samples arrive times
            // 257.
            const std::uint16_t v = samples[i * nChannels + (nChannels < 3 ? 0 : c)];
            picture.rgb[i * 3 + c] =
                static_cast<unsigned char>(bSixteen ? (v + 128u) / 257u : v / 257u);
        }
    FlipRows(picture);
    return true;
}
