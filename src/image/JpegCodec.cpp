// JPEG through libjpeg-turbo: grey or RGB (YCbCr converted), 8 bits. Errors of the library come
// back through longjmp into the functions that call it, which hold no object with a destructor.
#include "image/ImageFormats.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace {

// A progressive file may hold any number of scans, each a pass over the whole picture; real
// encoders write about ten.
constexpr int kMaxScans = 200;

// Shared by OnError and OnProgress: both fill szError and longjmp to jump, so every function that
// calls into the library must have run setjmp on jump before the first call that can fail.
struct JpegError {
    jpeg_error_mgr manager; // first: the library's pointer to it is a pointer to this
    std::jmp_buf jump;
    char szError[JMSG_LENGTH_MAX] = {};
};

// Takes the place of the library's default exit. It formats the message into szError and jumps
// back to the setjmp in ReadHeader, ReadRows or CompressRows, which then returns false. It never
// returns to the library.
void OnError(j_common_ptr pInfo) {
    JpegError* pError = reinterpret_cast<JpegError*>(pInfo->err);
    (*pInfo->err->format_message)(pInfo, pError->szError);
    std::longjmp(pError->jump, 1);
}

// Warnings and trace messages are dropped, so a fault the library can recover from neither stops
// the work nor prints anything.
void OnMessage(j_common_ptr, int) {}

// The library calls this while it works. Once a decoder is past scan kMaxScans, it aborts through
// the same jump as an error. This bounds the work a progressive file with endless scans can cause.
void OnProgress(j_common_ptr pInfo) {
    if (pInfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(pInfo)->input_scan_number > kMaxScans) {
        JpegError* pError = reinterpret_cast<JpegError*>(pInfo->err);
        std::snprintf(pError->szError, sizeof pError->szError, "more than %d scans", kMaxScans);
        std::longjmp(pError->jump, 1);
    }
}

// The library's source manager on a byte source.
struct SourceManager {
    jpeg_source_mgr manager; // first, as above
    CByteSource* pSource = nullptr;
    // Refilled whole by FillInput; the library reads it through next_input_byte and
    // bytes_in_buffer.
    JOCTET buffer[16384];
};

void InitSource(j_decompress_ptr) {}

// Returns TRUE every time, so the library never suspends. Each call replaces everything the buffer
// held with up to 16384 new bytes.
boolean FillInput(j_decompress_ptr pInfo) {
    SourceManager* p = reinterpret_cast<SourceManager*>(pInfo->src);
    size_t nGot = p->pSource->Read(p->buffer, sizeof p->buffer);
    if (nGot == 0) { // a premature end reads as an end-of-image marker, as the library's own do
        p->buffer[0] = 0xff;
        p->buffer[1] = JPEG_EOI;
        nGot = 2;
    }
    p->manager.next_input_byte = p->buffer;
    p->manager.bytes_in_buffer = nGot;
    return TRUE;
}

// Example: skipping 20000 with 5000 bytes buffered drops those 5000, refills, and then moves 15000
// into the new buffer. Past the end, each refill yields the 2 marker bytes, so an overlong skip
// still ends.
void SkipInput(j_decompress_ptr pInfo, long nSkip) {
    SourceManager* p = reinterpret_cast<SourceManager*>(pInfo->src);
    while (nSkip > 0) {
        if (static_cast<size_t>(nSkip) <= p->manager.bytes_in_buffer) {
            p->manager.next_input_byte += nSkip;
            p->manager.bytes_in_buffer -= static_cast<size_t>(nSkip);
            return;
        }
        nSkip -= static_cast<long>(p->manager.bytes_in_buffer);
        (void)FillInput(pInfo);
    }
}

void TermSource(j_decompress_ptr) {}

// Keeps the decompressor's state from Open to Decode; Decode works once.
class CJpegReader final : public CImageReader {
public:
    // The error manager and the progress monitor are wired before ReadHeader calls
    // jpeg_create_decompress, which needs m_info.err set.
    explicit CJpegReader(std::unique_ptr<CByteSource> pSource) : m_pSource(std::move(pSource)) {
        m_info.err = jpeg_std_error(&m_error.manager);
        m_error.manager.error_exit = OnError;
        m_error.manager.emit_message = OnMessage;
        m_progress.progress_monitor = OnProgress;
    }
    // jpeg_destroy_decompress runs only when jpeg_create_decompress has run.
    ~CJpegReader() override {
        if (m_bCreated)
            jpeg_destroy_decompress(&m_info);
    }
    CJpegReader(const CJpegReader&) = delete;
    CJpegReader& operator=(const CJpegReader&) = delete;

    bool Open(std::string& strFault) {
        if (!ReadHeader()) {
            strFault = std::string("not a readable JPEG: ") + m_error.szError;
            return false;
        }
        return true;
    }

    bool Decode(SampleType eAs, void* pPixels, std::string& strFault) override {
        if (m_bDecoded) {
            strFault = "decoded already";
            return false;
        }
        // Set before decoding, so a decode that failed cannot be tried again either.
        m_bDecoded = true;
        return DecodeThroughStored(m_header, eAs, pPixels, strFault, [&](void* pStored) {
            if (!ReadRows(static_cast<JSAMPLE*>(pStored))) {
                strFault = std::string("damaged JPEG data: ") + m_error.szError;
                return false;
            }
            return true;
        });
    }

private:
    // Errors in creation or in reading the header jump back here and give false. m_bCreated is set
    // right after creation, so the destructor frees the state even when a later step jumps.
    bool ReadHeader() {
        if (setjmp(m_error.jump))
            return false;
        jpeg_create_decompress(&m_info);
        m_bCreated = true;
        // 1 << 28 bytes, 256 MiB, caps the library's working memory.
        m_info.mem->max_memory_to_use = 1L << 28;
        m_info.progress = &m_progress;
        m_sourceManager.pSource = m_pSource.get();
        m_sourceManager.manager.init_source = InitSource;
        m_sourceManager.manager.fill_input_buffer = FillInput;
        m_sourceManager.manager.skip_input_data = SkipInput;
        m_sourceManager.manager.resync_to_restart = jpeg_resync_to_restart;
        m_sourceManager.manager.term_source = TermSource;
        m_sourceManager.manager.bytes_in_buffer = 0;
        m_sourceManager.manager.next_input_byte = nullptr;
        m_info.src = &m_sourceManager.manager;
        (void)jpeg_read_header(&m_info, TRUE);
        const bool bGrey = m_info.jpeg_color_space == JCS_GRAYSCALE;
        const bool bFour =
            m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
        // Grey stays grey, CMYK and YCCK come out as 4 channels, and every other space is
        // converted to RGB.
        m_info.out_color_space = bGrey ? JCS_GRAYSCALE : bFour ? JCS_CMYK : JCS_RGB;
        m_header.eFormat = ImageFormat::Jpeg;
        m_header.nWidth = static_cast<int>(m_info.image_width);
        m_header.nHeight = static_cast<int>(m_info.image_height);
        m_header.nChannels = bGrey ? 1 : bFour ? 4 : 3;
        m_header.eType = SampleType::UInt8;
        return true;
    }

    // Row addresses follow output_scanline, so rows land top first. Example: 640 wide and grey,
    // scanline 10 goes to offset 6400.
    bool ReadRows(JSAMPLE* pPixels) {
        if (setjmp(m_error.jump))
            return false;
        (void)jpeg_start_decompress(&m_info);
        // The output layout is checked again after start, because the header fields recorded in
        // ReadHeader size the caller's buffer.
        if (static_cast<int>(m_info.output_width) != m_header.nWidth ||
            static_cast<int>(m_info.output_height) != m_header.nHeight ||
            m_info.output_components != m_header.nChannels) {
            std::snprintf(m_error.szError, sizeof m_error.szError, "inconsistent layout");
            return false;
        }
        const size_t nRow =
            static_cast<size_t>(m_header.nWidth) * static_cast<size_t>(m_header.nChannels);
        while (m_info.output_scanline < m_info.output_height) {
            JSAMPROW pRow = pPixels + static_cast<size_t>(m_info.output_scanline) * nRow;
            // Without this check, a call that returned no row would keep the loop from ever
            // ending.
            if (jpeg_read_scanlines(&m_info, &pRow, 1) != 1) {
                std::snprintf(m_error.szError, sizeof m_error.szError, "no more rows");
                return false;
            }
        }
        (void)jpeg_finish_decompress(&m_info);
        return true;
    }

    std::unique_ptr<CByteSource> m_pSource;
    jpeg_decompress_struct m_info{};
    JpegError m_error;
    jpeg_progress_mgr m_progress{};
    SourceManager m_sourceManager;
    bool m_bCreated = false, m_bDecoded = false;
};

// Encodes into memory the library allocates; *ppOut and *pnOut hold it afterwards (also after
// a failure, so the caller frees it).
bool CompressRows(const PixelView& pixels, JpegError& error, unsigned char** ppOut,
                  unsigned long* pnOut) {
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnError;
    error.manager.emit_message = OnMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, ppOut, pnOut);
    info.image_width = static_cast<JDIMENSION>(pixels.nWidth);
    info.image_height = static_cast<JDIMENSION>(pixels.nHeight);
    info.input_components = pixels.nChannels;
    // Only 1 or 3 channels get this far (EncodeJpegPixels checks), so anything but 3 is grey.
    info.in_color_space = pixels.nChannels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t nRow = static_cast<size_t>(pixels.nWidth) * static_cast<size_t>(pixels.nChannels);
    const JSAMPLE* pPixels = static_cast<const JSAMPLE*>(pixels.pPixels);
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is not const, but the compressor only reads input rows. Rows go top first.
        JSAMPROW pRow = const_cast<JSAMPROW>(pPixels + info.next_scanline * nRow);
        (void)jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::unique_ptr<CImageReader> OpenJpegReader(std::unique_ptr<CByteSource> pSource,
                                             std::string& strFault) {
    auto pReader = std::make_unique<CJpegReader>(std::move(pSource));
    if (!pReader->Open(strFault))
        return nullptr;
    return pReader;
}

bool EncodeJpegPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                      std::string& strFault) {
    // Sides above JPEG_MAX_DIMENSION are refused here, before the library sees them.
    if ((pixels.nChannels != 1 && pixels.nChannels != 3) || pixels.eType != SampleType::UInt8 ||
        pixels.nWidth > JPEG_MAX_DIMENSION || pixels.nHeight > JPEG_MAX_DIMENSION) {
        strFault = "JPEG holds 1 or 3 channels of 8 bits";
        return false;
    }
    // Lives here so that szError is still readable after CompressRows has jumped out and returned.
    JpegError error;
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    const bool bOk = CompressRows(pixels, error, &pOut, &nOut);
    // bytes changes only on success. The library's buffer is freed on either path.
    if (bOk)
        bytes.assign(pOut, pOut + nOut);
    std::free(pOut);
    if (!bOk)
        strFault = std::string("the JPEG encoder failed: ") + error.szError;
    return bOk;
}
