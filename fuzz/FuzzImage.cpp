// Fuzz target: arbitrary bytes as a picture of one format (MORROW_FUZZ_FORMAT names it), read
// through the project's reader interface as the importers read it: the header first, checked
// against the warp's limit, then decoded in the stored type and as floats. A picture that
// decodes is encoded again where the format is lossless and must read back the same.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "image/ImageCodec.h"
#include "image/ImageFormats.h"
#include "image/ViewImage.h"

namespace {

// Decoded pictures stay small enough for a fast run (the warp's limit is larger).
constexpr uint64_t kMaxFuzzBytes = 1u << 16;

std::unique_ptr<CImageReader> Open(const uint8_t* pData, size_t nSize, std::string& strFault) {
    std::unique_ptr<CByteSource> pSource = MemorySource(pData, nSize);
    switch (MORROW_FUZZ_FORMAT) {
    case 0:
        return OpenPngReader(std::move(pSource), strFault);
    case 1:
        return OpenJpegReader(std::move(pSource), strFault);
    case 2:
        return OpenTiffReader(std::move(pSource), strFault);
    case 3:
        return OpenExrReader(std::move(pSource), strFault);
    default:
        return OpenPfmReader(std::move(pSource), strFault);
    }
}

bool Lossless(ImageFormat eFormat) {
    return eFormat != ImageFormat::Jpeg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    SilenceReports();
    std::string strFault;
    std::unique_ptr<CImageReader> pReader = Open(pData, nSize, strFault);
    if (!pReader) {
        FUZZ_CHECK(!strFault.empty());
        return 0;
    }
    const ImageHeader header = pReader->Header();
    FUZZ_CHECK(header.nChannels >= 1 && header.nChannels <= 4);
    if (header.nWidth < 1 || header.nHeight < 1 || header.nWidth > CViewImage::kMaxSourceSide ||
        header.nHeight > CViewImage::kMaxSourceSide ||
        header.DecodedBytes(SampleType::Float) > kMaxFuzzBytes)
        return 0;
    const size_t nCount = static_cast<size_t>(header.DecodedBytes(SampleType::Float) / 4);
    std::vector<unsigned char> stored(header.DecodedBytes(header.eType));
    if (!pReader->Decode(header.eType, stored.data(), strFault)) {
        FUZZ_CHECK(!strFault.empty());
        return 0;
    }
    // The same bytes decoded again, as floats, agree with the stored samples widened. Not for
    // EXR: on a damaged file its library was seen to give different values for the damaged
    // blocks on two reads in one process (it reports no fault there), so only the decode is run.
    std::unique_ptr<CImageReader> pAgain = Open(pData, nSize, strFault);
    FUZZ_CHECK(pAgain != nullptr);
    std::vector<float> values(nCount), widened(nCount);
    FUZZ_CHECK(pAgain->Decode(SampleType::Float, values.data(), strFault));
    ConvertSamples(header.eType, stored.data(), SampleType::Float, widened.data(), nCount);
    FUZZ_CHECK(header.eFormat == ImageFormat::Exr ||
               std::memcmp(values.data(), widened.data(), nCount * sizeof(float)) == 0);

    // Lossless formats: encoded again (where the encoder takes the layout) and read back.
    const bool bEncodable =
        header.eType != SampleType::Half &&
        (header.nChannels == 1 || header.nChannels == 3 || header.eFormat == ImageFormat::Png);
    if (!Lossless(header.eFormat) || !bEncodable)
        return 0;
    const PixelView view{header.nWidth, header.nHeight, header.nChannels, header.eType,
                         stored.data()};
    std::vector<unsigned char> bytes;
    if (!EncodeImage(header.eFormat, view, bytes, strFault))
        return 0; // e.g. integer samples for EXR or PFM, which hold floats only
    std::unique_ptr<CImageReader> pBack =
        OpenImageReader(MemorySource(bytes.data(), bytes.size()), strFault);
    FUZZ_CHECK(pBack != nullptr);
    FUZZ_CHECK(
        pBack->Header().nWidth == header.nWidth && pBack->Header().nHeight == header.nHeight &&
        pBack->Header().nChannels == header.nChannels && pBack->Header().eType == header.eType);
    std::vector<unsigned char> back(stored.size());
    FUZZ_CHECK(pBack->Decode(header.eType, back.data(), strFault));
    FUZZ_CHECK(std::memcmp(back.data(), stored.data(), stored.size()) == 0 ||
               header.eType == SampleType::Float); // NaN payloads may differ in float formats
    return 0;
}
