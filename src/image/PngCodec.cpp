// PNG through libpng: 1 to 4 channels of 8 or 16 bits (palettes, low bit depths and
// transparency expanded). Errors of the library come back through longjmp into the two
// functions that call it (ReadRows, WriteRows), which hold no object with a destructor.
#include "image/ImageFormats.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char szError[200] = {};
};

void OnError(png_structp png, png_const_charp pszMessage) {
    PngState* pState = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(pState->szError, sizeof pState->szError, "%s", pszMessage);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadFromSource(png_structp png, png_bytep pData, size_t nSize) {
    CByteSource* pSource = static_cast<CByteSource*>(png_get_io_ptr(png));
    if (pSource->Read(pData, nSize) != nSize)
        png_error(png, "the file ends early");
}

class CPngReader final : public CImageReader {
public:
    explicit CPngReader(std::unique_ptr<CByteSource> pSource) : m_pSource(std::move(pSource)) {}
    ~CPngReader() override { png_destroy_read_struct(&m_state.png, &m_state.info, nullptr); }
    CPngReader(const CPngReader&) = delete;
    CPngReader& operator=(const CPngReader&) = delete;

    bool Open(std::string& strFault) {
        m_state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_state, OnError, OnWarning);
        m_state.info = m_state.png ? png_create_info_struct(m_state.png) : nullptr;
        if (!m_state.info) {
            strFault = "out of memory";
            return false;
        }
        png_set_read_fn(m_state.png, m_pSource.get(), ReadFromSource);
        if (!ReadHeader()) {
            strFault = std::string("not a readable PNG: ") + m_state.szError;
            return false;
        }
        return true;
    }

    bool Decode(SampleType eAs, void* pPixels, std::string& strFault) override {
        if (m_bDecoded) {
            strFault = "decoded already";
            return false;
        }
        m_bDecoded = true;
        return DecodeThroughStored(m_header, eAs, pPixels, strFault, [&](void* pStored) {
            const size_t nRow = static_cast<size_t>(m_header.nWidth) *
                                static_cast<size_t>(m_header.nChannels) *
                                SampleBytes(m_header.eType);
            std::vector<png_bytep> rows(static_cast<size_t>(m_header.nHeight));
            for (size_t y = 0; y < rows.size(); ++y)
                rows[y] = static_cast<png_bytep>(pStored) + y * nRow;
            if (!ReadRows(rows.data())) {
                strFault = std::string("damaged PNG data: ") + m_state.szError;
                return false;
            }
            return true;
        });
    }

private:
    // Reads the header and sets the expansions; false after a library error.
    bool ReadHeader() {
        png_structp png = m_state.png;
        png_infop info = m_state.info;
        if (setjmp(png_jmpbuf(png)))
            return false;
        // Limits of the library's own: sides, and memory for ancillary chunks (compressed text
        // and colour profiles can be bombs of their own).
        png_set_user_limits(png, 65535, 65535);
        png_set_chunk_malloc_max(png, 1u << 22);
        png_set_chunk_cache_max(png, 256);
        png_read_info(png, info);
        const int nColourType = png_get_color_type(png, info);
        const int nBits = png_get_bit_depth(png, info);
        if (nColourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (nColourType == PNG_COLOR_TYPE_GRAY && nBits < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (nBits == 16)
            png_set_swap(png); // to the machine's byte order (little-endian)
        (void)png_set_interlace_handling(png);
        png_read_update_info(png, info);
        m_header.eFormat = ImageFormat::Png;
        m_header.nWidth = static_cast<int>(png_get_image_width(png, info));
        m_header.nHeight = static_cast<int>(png_get_image_height(png, info));
        m_header.nChannels = png_get_channels(png, info);
        m_header.eType =
            png_get_bit_depth(png, info) == 16 ? SampleType::UInt16 : SampleType::UInt8;
        return true;
    }

    bool ReadRows(png_bytepp pRows) {
        png_structp png = m_state.png;
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_read_image(png, pRows);
        return true;
    }

    std::unique_ptr<CByteSource> m_pSource;
    PngState m_state;
    bool m_bDecoded = false;
};

const int kColourTypes[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                             PNG_COLOR_TYPE_RGB_ALPHA};

void WriteToVector(png_structp png, png_bytep pData, size_t nSize) {
    auto* pBytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    pBytes->insert(pBytes->end(), pData, pData + nSize);
}

void Flush(png_structp) {}

bool WriteRows(PngState& state, const PixelView& pixels, png_bytepp pRows,
               std::vector<unsigned char>& bytes) {
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &bytes, WriteToVector, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.nWidth),
                 static_cast<png_uint_32>(pixels.nHeight),
                 pixels.eType == SampleType::UInt16 ? 16 : 8, kColourTypes[pixels.nChannels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // An offset of 0 pixels: the files have always carried it, and it keeps their bytes.
    png_set_oFFs(png, info, 0, 0, PNG_OFFSET_PIXEL);
    // Every row Paeth-filtered, then zlib's run-length strategy: on rendered frames (flat black
    // around the picture, smooth shading, photographs) it is within 1 % of the size of level 6
    // with adaptive filters and six to seven times faster, which is what lets a camera path
    // write its PNG frames as fast as it warps them (the README gives the figures). The level
    // only names the method in the header here: the run-length strategy has one speed.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, 3 /* Z_RLE */);
    png_write_info(png, info);
    if (pixels.eType == SampleType::UInt16)
        png_set_swap(png);
    png_write_image(png, pRows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::unique_ptr<CImageReader> OpenPngReader(std::unique_ptr<CByteSource> pSource,
                                            std::string& strFault) {
    auto pReader = std::make_unique<CPngReader>(std::move(pSource));
    if (!pReader->Open(strFault))
        return nullptr;
    return pReader;
}

bool EncodePngPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                     std::string& strFault) {
    if (pixels.nChannels < 1 || pixels.nChannels > 4 ||
        (pixels.eType != SampleType::UInt8 && pixels.eType != SampleType::UInt16)) {
        strFault = "PNG holds 1 to 4 channels of 8 or 16 bits";
        return false;
    }
    PngState state;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    state.info = state.png ? png_create_info_struct(state.png) : nullptr;
    if (!state.info) {
        png_destroy_write_struct(&state.png, nullptr);
        strFault = "out of memory";
        return false;
    }
    const size_t nRow = static_cast<size_t>(pixels.nWidth) * static_cast<size_t>(pixels.nChannels) *
                        SampleBytes(pixels.eType);
    std::vector<png_bytep> rows(static_cast<size_t>(pixels.nHeight));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] =
            const_cast<png_bytep>(static_cast<const unsigned char*>(pixels.pPixels)) + y * nRow;
    bytes.clear();
    const bool bOk = WriteRows(state, pixels, rows.data(), bytes);
    png_destroy_write_struct(&state.png, &state.info);
    if (!bOk) {
        bytes.clear();
        strFault = std::string("the PNG encoder failed: ") + state.szError;
    }
    return bOk;
}
