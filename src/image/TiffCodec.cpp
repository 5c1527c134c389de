// TIFF through libtiff: grey or RGB (with or without alpha), 8- or 16-bit integers, 16- or
// 32-bit floats, strips or tiles, samples interleaved or in planes. libtiff's messages are
// caught per file (never printed); its single allocations are capped.
#include "image/ImageFormats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

namespace {

// Caps any single libtiff allocation, and the block buffer ReadBlocks allocates, at 2^28 bytes
// (256 MiB).
constexpr tmsize_t kMaxAllocation = tmsize_t(1) << 28;

// This is the error handler. It formats the message into 256 chars (vsnprintf truncates anything
// longer) and stores it in the string given as user data, replacing the previous one, so only the
// last error is kept for fault texts. The non-zero return stops libtiff from passing the message
// on to its global handlers.
int OnMessage(TIFF*, void* pUser, const char*, const char* pszFormat, va_list args) {
    if (pUser && pszFormat) {
        std::string& strLast = *static_cast<std::string*>(pUser);
        char sz[256];
        std::vsnprintf(sz, sizeof sz, pszFormat, args);
        strLast = sz;
    }
    return 1;
}

// Warnings are dropped, and the same non-zero return keeps them from reaching libtiff's global
// handlers.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// A negative request returns -1, which libtiff takes as a read error. Otherwise it returns however
// many bytes the source delivered.
tmsize_t ReadProc(thandle_t h, void* p, tmsize_t n) {
    return n < 0 ? -1
                 : static_cast<tmsize_t>(
                       static_cast<CByteSource*>(h)->Read(p, static_cast<size_t>(n)));
}
// The reader opens in read mode, so a write attempt simply reports failure.
tmsize_t NoWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
// Turns the offset into an absolute position from the start, the current position or the end. It
// returns Tell rather than the requested position, so libtiff sees where the source really is.
toff_t SeekProc(thandle_t h, toff_t nOffset, int nWhence) {
    CByteSource* p = static_cast<CByteSource*>(h);
    const uint64_t nBase = nWhence == SEEK_CUR ? p->Tell() : nWhence == SEEK_END ? p->Size() : 0;
    p->Seek(nBase + nOffset);
    return p->Tell();
}
// Nothing is closed here: the byte source belongs to the reader's m_pSource, and the memory file's
// vector belongs to EncodeTiffPixels' caller.
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t h) {
    return static_cast<CByteSource*>(h)->Size();
}

// For example, 100 gives 112, 112 stays 112, and 0 stays 0.
uint64_t RoundUp16(uint64_t n) {
    return (n + 15) / 16 * 16;
}

// Open must succeed before Decode, and Decode runs at most once. The reader owns both the byte
// source and the libtiff handle.
class CTiffReader final : public CImageReader {
public:
    explicit CTiffReader(std::unique_ptr<CByteSource> pSource) : m_pSource(std::move(pSource)) {}
    ~CTiffReader() override {
        if (m_pTiff)
            TIFFClose(m_pTiff);
    }
    CTiffReader(const CTiffReader&) = delete;
    CTiffReader& operator=(const CTiffReader&) = delete;

    // The allocation cap and the handlers must be set in the options before the open call, because
    // libtiff reads the header during it. The "m" in the mode turns off memory mapping, which
    // matches the null map procs. On failure, the last libtiff error goes into strFault.
    bool Open(std::string& strFault) {
        TIFFOpenOptions* pOptions = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(pOptions, kMaxAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(pOptions, OnMessage, &m_strLast);
        TIFFOpenOptionsSetWarningHandlerExtR(pOptions, OnWarning, nullptr);
        m_pTiff = TIFFClientOpenExt("image", "rm", m_pSource.get(), ReadProc, NoWrite, SeekProc,
                                    CloseProc, SizeProc, nullptr, nullptr, pOptions);
        TIFFOpenOptionsFree(pOptions);
        if (!m_pTiff) {
            strFault = "not a readable TIFF: " + m_strLast;
            return false;
        }
        return ReadHeader(strFault);
    }

    // m_bDecoded is set before decoding, so even a failed decode blocks a second try. The callback
    // fills DecodeThroughStored's buffer with samples in the stored type, interleaved.
    bool Decode(SampleType eAs, void* pPixels, std::string& strFault) override {
        if (m_bDecoded) {
            strFault = "decoded already";
            return false;
        }
        m_bDecoded = true;
        return DecodeThroughStored(m_header, eAs, pPixels, strFault, [&](void* pStored) {
            return ReadBlocks(static_cast<unsigned char*>(pStored), strFault);
        });
    }

private:
    // Tags that may be absent start from defaults: one 8-bit? no, one 1-bit unsigned sample,
    // contiguous, min-is-black. Width and height stay 0 when missing. IEEE 16/32-bit samples map
    // to Half/Float, and unsigned or void 8/16-bit samples map to UInt8/UInt16. Signed, 1-bit,
    // 32-bit integer and other samples are rejected.
    bool ReadHeader(std::string& strFault) {
        uint32_t nWidth = 0, nHeight = 0;
        uint16_t nSamples = 1, nBits = 1, nFormat = SAMPLEFORMAT_UINT,
                 nPlanar = PLANARCONFIG_CONTIG;
        uint16_t nPhotometric = PHOTOMETRIC_MINISBLACK;
        TIFFGetField(m_pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
        TIFFGetField(m_pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
        TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
        TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
        TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_SAMPLEFORMAT, &nFormat);
        TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_PLANARCONFIG, &nPlanar);
        TIFFGetField(m_pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric);
        m_header.eFormat = ImageFormat::Tiff;
        // Sizes above INT_MAX clamp to 0x7fffffff, so the int header never turns negative;
        // OpenPicture's size check then rejects them.
        m_header.nWidth = nWidth > 0x7fffffffu ? 0x7fffffff : static_cast<int>(nWidth);
        m_header.nHeight = nHeight > 0x7fffffffu ? 0x7fffffff : static_cast<int>(nHeight);
        m_header.nChannels = nSamples;
        // Planar files store each channel in its own strips or tiles; ReadBlocks interleaves them.
        m_bPlanes = nPlanar == PLANARCONFIG_SEPARATE;
        if (nFormat == SAMPLEFORMAT_IEEEFP && (nBits == 32 || nBits == 16))
            m_header.eType = nBits == 32 ? SampleType::Float : SampleType::Half;
        else if ((nFormat == SAMPLEFORMAT_UINT || nFormat == SAMPLEFORMAT_VOID) &&
                 (nBits == 8 || nBits == 16))
            m_header.eType = nBits == 8 ? SampleType::UInt8 : SampleType::UInt16;
        else {
            strFault = std::to_string(nBits) + "-bit " +
                       (nFormat == SAMPLEFORMAT_IEEEFP ? "float"
                        : nFormat == SAMPLEFORMAT_INT  ? "signed"
                                                       : "integer") +
                       " samples; TIFF is read with 8 or 16-bit integers or 16 or 32-bit floats";
            return false;
        }
        // Checked after the sample type, so 0 or 5 and more samples fail here.
        if (nSamples < 1 || nSamples > 4) {
            strFault = std::to_string(nSamples) + " samples per pixel; 1 to 4 are read";
            return false;
        }
        // Anything else, such as palette, YCbCr, CMYK or min-is-white, fails with its number.
        if (nPhotometric != PHOTOMETRIC_MINISBLACK && nPhotometric != PHOTOMETRIC_RGB) {
            strFault = "photometric interpretation " + std::to_string(nPhotometric) +
                       "; grey (minimum is black) or RGB TIFF is read";
            return false;
        }
        // For example, a picture 100 wide allows tiles up to 112 wide, so a 128-wide tile fails.
        if (TIFFIsTiled(m_pTiff)) {
            uint32_t nTileWidth = 0, nTileHeight = 0;
            TIFFGetField(m_pTiff, TIFFTAG_TILEWIDTH, &nTileWidth);
            TIFFGetField(m_pTiff, TIFFTAG_TILELENGTH, &nTileHeight);
            // A tile never needs to be larger than the picture (rounded up to the multiple of
            // 16 tiles come in): a larger one only asks for memory.
            if (nTileWidth < 1 || nTileHeight < 1 || nTileWidth > RoundUp16(nWidth) ||
                nTileHeight > RoundUp16(nHeight)) {
                strFault = "tiles of " + std::to_string(nTileWidth) + " x " +
                           std::to_string(nTileHeight) + " pixels for a picture of " +
                           std::to_string(nWidth) + " x " + std::to_string(nHeight);
                return false;
            }
        }
        return true;
    }

    // Copies nRows x nColumns samples of one block (a strip or tile of width nBlockWidth) to
    // the picture at (nX, nY); nPlane is the channel of a planar block, -1 for interleaved.
    void CopyBlock(const unsigned char* pBlock, uint32_t nBlockWidth, uint32_t nX, uint32_t nY,
                   uint32_t nColumns, uint32_t nRows, int nPlane, unsigned char* pOut) const {
        // Each block row is nBlockWidth pixels long even when only nColumns are copied at the
        // right edge. Output is always interleaved. A planar sample lands in slot nPlane: with 3
        // channels of UInt16 on plane 1, column c goes to byte (c * 3 + 1) * 2.
        const size_t nSample = SampleBytes(m_header.eType);
        const size_t nChannels = static_cast<size_t>(m_header.nChannels);
        const size_t nPerPixel = nPlane < 0 ? nChannels : 1;
        for (uint32_t r = 0; r < nRows; ++r) {
            const unsigned char* pFrom =
                pBlock + static_cast<size_t>(r) * nBlockWidth * nPerPixel * nSample;
            unsigned char* pTo =
                pOut + ((static_cast<size_t>(nY) + r) * static_cast<size_t>(m_header.nWidth) + nX) *
                           nChannels * nSample;
            // An interleaved block row already has the output's order, so one memcpy per row is
            // enough.
            if (nPlane < 0) {
                std::memcpy(pTo, pFrom, nColumns * nChannels * nSample);
                continue;
            }
            for (uint32_t c = 0; c < nColumns; ++c)
                std::memcpy(pTo + (c * nChannels + static_cast<size_t>(nPlane)) * nSample,
                            pFrom + c * nSample, nSample);
        }
    }

    // Walks the blocks plane by plane, then by row, then by column. Each block is decoded into one
    // reused buffer, checked for length, and copied with its right and bottom edges clipped to the
    // picture.
    bool ReadBlocks(unsigned char* pOut, std::string& strFault) {
        const bool bTiled = TIFFIsTiled(m_pTiff) != 0;
        const tmsize_t nBlockSize = bTiled ? TIFFTileSize(m_pTiff) : TIFFStripSize(m_pTiff);
        // A size of zero or less means libtiff could not compute one; a size above the cap is
        // refused rather than allocated.
        if (nBlockSize <= 0 || nBlockSize > kMaxAllocation) {
            strFault = "damaged TIFF layout: " + m_strLast;
            return false;
        }
        std::vector<unsigned char> block(static_cast<size_t>(nBlockSize));
        const uint32_t nWidth = static_cast<uint32_t>(m_header.nWidth);
        const uint32_t nHeight = static_cast<uint32_t>(m_header.nHeight);
        // Strips span the full width; tile sizes come from the tags already checked by ReadHeader.
        uint32_t nBlockWidth = nWidth, nBlockHeight = 0;
        if (bTiled) {
            TIFFGetField(m_pTiff, TIFFTAG_TILEWIDTH, &nBlockWidth);
            TIFFGetField(m_pTiff, TIFFTAG_TILELENGTH, &nBlockHeight);
        } else {
            TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_ROWSPERSTRIP, &nBlockHeight);
            // Clamping keeps the row arithmetic within the picture. A rows-per-strip of 4294967295
            // on a 480-row image becomes 480, that is, one strip.
            if (nBlockHeight == 0 || nBlockHeight > nHeight)
                nBlockHeight = nHeight;
        }
        const size_t nPerPixel = m_bPlanes ? 1 : static_cast<size_t>(m_header.nChannels);
        // The buffer must hold a full block. For example, an 8-bit RGB strip of 640 x 16 needs
        // 30720 bytes.
        const size_t nNeeded = static_cast<size_t>(nBlockWidth) * nBlockHeight * nPerPixel *
                               SampleBytes(m_header.eType);
        if (nNeeded > block.size()) {
            strFault = "damaged TIFF layout: blocks smaller than their rows";
            return false;
        }
        const int nPlanes = m_bPlanes ? m_header.nChannels : 1;
        for (int nPlane = 0; nPlane < nPlanes; ++nPlane)
            for (uint32_t y = 0; y < nHeight; y += nBlockHeight)
                for (uint32_t x = 0; x < nWidth; x += nBlockWidth) {
                    // For planar files the plane index is libtiff's sample number; interleaved
                    // files only use 0.
                    const uint16_t nSample = static_cast<uint16_t>(nPlane);
                    const tmsize_t nGot =
                        bTiled
                            ? TIFFReadEncodedTile(m_pTiff,
                                                  TIFFComputeTile(m_pTiff, x, y, 0, nSample),
                                                  block.data(), nBlockSize)
                            : TIFFReadEncodedStrip(m_pTiff, TIFFComputeStrip(m_pTiff, y, nSample),
                                                   block.data(), nBlockSize);
                    // Clips the last block. With height 100 and blocks of 16 rows, the block at y
                    // = 96 gets 4 rows.
                    const uint32_t nRows = nHeight - y < nBlockHeight ? nHeight - y : nBlockHeight;
                    const uint32_t nColumns = nWidth - x < nBlockWidth ? nWidth - x : nBlockWidth;
                    const size_t nRowBytes =
                        static_cast<size_t>(nBlockWidth) * nPerPixel * SampleBytes(m_header.eType);
                    // Every row but the last must be full, while the last needs only its nColumns
                    // pixels, so a final block without padding still passes. For example, 8-bit
                    // RGB tiles 16 wide, with 5 columns and 3 rows left, need 2 * 48 + 15 = 111
                    // bytes.
                    if (nGot < 0 || static_cast<size_t>(nGot) <
                                        (nRows - 1) * nRowBytes +
                                            nColumns * nPerPixel * SampleBytes(m_header.eType)) {
                        strFault = "damaged TIFF data: " +
                                   (m_strLast.empty() ? "a block is short" : m_strLast);
                        return false;
                    }
                    CopyBlock(block.data(), nBlockWidth, x, y, nColumns, nRows,
                              m_bPlanes ? nPlane : -1, pOut);
                }
        return true;
    }

    // The destructor body closes the handle while this source still exists, so TIFFClose can still
    // reach it.
    std::unique_ptr<CByteSource> m_pSource;
    TIFF* m_pTiff = nullptr;
    // The last libtiff error, written by OnMessage through the pointer given at Open.
    std::string m_strLast;
    bool m_bPlanes = false, m_bDecoded = false;
};

// The encoder's file: a growing block of memory.
struct MemoryFile {
    // Points to the caller's vector, which it does not own.
    std::vector<unsigned char>* pBytes;
    uint64_t nPosition = 0;
};

tmsize_t MemoryRead(thandle_t h, void* p, tmsize_t n) {
    MemoryFile* pFile = static_cast<MemoryFile*>(h);
    const uint64_t nSize = pFile->pBytes->size();
    // Nothing is left when the position is at or past the end, and a read there returns 0.
    const uint64_t nLeft = pFile->nPosition < nSize ? nSize - pFile->nPosition : 0;
    const size_t nCopy =
        static_cast<size_t>(static_cast<uint64_t>(n) < nLeft ? static_cast<uint64_t>(n) : nLeft);
    if (nCopy > 0)
        std::memcpy(p, pFile->pBytes->data() + pFile->nPosition, nCopy);
    pFile->nPosition += nCopy;
    return static_cast<tmsize_t>(nCopy);
}
tmsize_t MemoryWrite(thandle_t h, void* p, tmsize_t n) {
    MemoryFile* pFile = static_cast<MemoryFile*>(h);
    // A write past the end grows the vector; resize zero-fills any gap left by an earlier seek.
    const size_t nEnd = static_cast<size_t>(pFile->nPosition) + static_cast<size_t>(n);
    if (pFile->pBytes->size() < nEnd)
        pFile->pBytes->resize(nEnd);
    std::memcpy(pFile->pBytes->data() + pFile->nPosition, p, static_cast<size_t>(n));
    pFile->nPosition = nEnd;
    return n;
}
toff_t MemorySeek(thandle_t h, toff_t nOffset, int nWhence) {
    MemoryFile* pFile = static_cast<MemoryFile*>(h);
    const uint64_t nBase = nWhence == SEEK_CUR   ? pFile->nPosition
                           : nWhence == SEEK_END ? pFile->pBytes->size()
                                                 : 0;
    // Seeking past the end is allowed; the size changes only when a later write happens.
    pFile->nPosition = nBase + nOffset;
    return pFile->nPosition;
}
toff_t MemorySize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->pBytes->size();
}

} // namespace

// Returns null, with strFault set, when the header cannot be read or is rejected.
std::unique_ptr<CImageReader> OpenTiffReader(std::unique_ptr<CByteSource> pSource,
                                             std::string& strFault) {
    auto pReader = std::make_unique<CTiffReader>(std::move(pSource));
    if (!pReader->Open(strFault))
        return nullptr;
    return pReader;
}

// Accepts 1 or 3 channels of UInt8, UInt16 or Float (Half is rejected). Writes deflate-compressed
// contiguous strips into bytes through the memory file. Pixel rows are taken as packed, with row y
// at y times the row size.
bool EncodeTiffPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                      std::string& strFault) {
    if ((pixels.nChannels != 1 && pixels.nChannels != 3) || pixels.eType == SampleType::Half) {
        strFault = "TIFF is written with 1 or 3 channels of 8 or 16-bit integers or floats";
        return false;
    }
    // Starts from an empty vector. file points to bytes and lives until after TIFFClose.
    bytes.clear();
    MemoryFile file{&bytes};
    std::string strLast;
    TIFFOpenOptions* pOptions = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(pOptions, OnMessage, &strLast);
    TIFFOpenOptionsSetWarningHandlerExtR(pOptions, OnWarning, nullptr);
    TIFF* pTiff = TIFFClientOpenExt("memory", "w", &file, MemoryRead, MemoryWrite, MemorySeek,
                                    CloseProc, MemorySize, nullptr, nullptr, pOptions);
    TIFFOpenOptionsFree(pOptions);
    if (!pTiff) {
        strFault = "the TIFF encoder failed: " + strLast;
        return false;
    }
    const bool bFloat = pixels.eType == SampleType::Float;
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pixels.nWidth));
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(pixels.nHeight));
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(pixels.nChannels));
    // Bits come from the sample size: Float's 4 bytes give 32.
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE,
                 static_cast<uint16_t>(8 * SampleBytes(pixels.eType)));
    TIFFSetField(pTiff, TIFFTAG_SAMPLEFORMAT, bFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC,
                 pixels.nChannels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Floats use the floating-point predictor and integers horizontal differencing, so deflate
    // gets smaller differences to pack.
    TIFFSetField(pTiff, TIFFTAG_PREDICTOR, bFloat ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    // Passing 0 lets libtiff choose the rows per strip.
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(pTiff, 0));
    const size_t nRow = static_cast<size_t>(pixels.nWidth) * static_cast<size_t>(pixels.nChannels) *
                        SampleBytes(pixels.eType);
    bool bOk = true;
    std::vector<unsigned char> row(nRow);
    for (int y = 0; y < pixels.nHeight && bOk; ++y) {
        // The encoder may change the row it is given (the predictor works in place).
        std::memcpy(row.data(),
                    static_cast<const unsigned char*>(pixels.pPixels) +
                        static_cast<size_t>(y) * nRow,
                    nRow);
        bOk = TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // The flush runs even after a failed scanline, because it is evaluated before bOk.
    bOk = TIFFFlush(pTiff) == 1 && bOk;
    TIFFClose(pTiff);
    // On failure bytes is emptied, so the caller never receives a partial file.
    if (!bOk) {
        bytes.clear();
        strFault = "the TIFF encoder failed: " + strLast;
    }
    return bOk;
}
