// The formats behind ImageCodec.h, one file each (PngCodec.cpp, JpegCodec.cpp, TiffCodec.cpp,
// ExrCodec.cpp, PfmCodec.cpp). Only ImageCodec.cpp calls these: it tells the format from the
// first bytes and hands the source over.
#pragma once

#include "image/ImageCodec.h"

#include <memory>
#include <string>
#include <vector>

// Readers: the header is read (and checked for consistency) before they return.
std::unique_ptr<CImageReader> OpenPngReader(std::unique_ptr<CByteSource> pSource,
                                            std::string& strFault);
std::unique_ptr<CImageReader> OpenJpegReader(std::unique_ptr<CByteSource> pSource,
                                             std::string& strFault);
std::unique_ptr<CImageReader> OpenTiffReader(std::unique_ptr<CByteSource> pSource,
                                             std::string& strFault);
std::unique_ptr<CImageReader> OpenExrReader(std::unique_ptr<CByteSource> pSource,
                                            std::string& strFault);
std::unique_ptr<CImageReader> OpenPfmReader(std::unique_ptr<CByteSource> pSource,
                                            std::string& strFault);

// Encoders; each checks that it takes the channels and the sample type.
bool EncodePngPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                     std::string& strFault);
bool EncodeJpegPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                      std::string& strFault);
bool EncodeTiffPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                      std::string& strFault);
bool EncodeExrPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                     std::string& strFault);
bool EncodePfmPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                     std::string& strFault);

// Decodes into the caller's buffer through a buffer of the stored type when eAs differs from it:
// fill(pStored) writes the whole picture in the stored type. False with strFault when the
// conversion is not allowed.
template <typename Fill>
bool DecodeThroughStored(const ImageHeader& header, SampleType eAs, void* pPixels,
                         std::string& strFault, Fill fill) {
    if (!CanDecodeAs(header.eType, eAs)) {
        strFault = std::string(SampleTypeName(header.eType)) + " samples cannot be read as " +
                   SampleTypeName(eAs) + " ones";
        return false;
    }
    if (eAs == header.eType)
        return fill(pPixels);
    std::vector<unsigned char> stored(header.DecodedBytes(header.eType));
    if (!fill(stored.data()))
        return false;
    const size_t nCount = static_cast<size_t>(header.nWidth) * static_cast<size_t>(header.nHeight) *
                          static_cast<size_t>(header.nChannels);
    ConvertSamples(header.eType, stored.data(), eAs, pPixels, nCount);
    return true;
}
