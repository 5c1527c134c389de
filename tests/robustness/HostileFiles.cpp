/*
 * Builds small image files byte by byte for the robustness tests: a PNG of zero samples, a float
 * TIFF with one tile, and a PFM whose float count need not match its header. Shared helpers append
 * integers in either byte order and frame PNG chunks with their CRCs. The PNG path writes the
 * signature, an IHDR, then an IDAT deflated row by row and an IEND. The TIFF path puts the
 * compressed tile straight after the 8-byte header and the directory after it. Each file is
 * assembled in memory and written once by WriteBytes.
 */
#include "HostileFiles.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// PNG lengths, sizes and CRCs are big-endian, so the shift runs 24, 16, 8, 0.
void PutBigEndian(std::vector<unsigned char>& out, uint32_t n) {
    for (int nShift = 24; nShift >= 0; nShift -= 8)
        out.push_back(static_cast<unsigned char>(n >> nShift));
}

// Only the low nBytes bytes are kept, so a 2 here writes a TIFF SHORT or the directory's entry
// count.
void PutLittleEndian(std::vector<unsigned char>& out, uint32_t n, int nBytes) {
    for (int i = 0; i < nBytes; ++i)
        out.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

void PutChunk(std::vector<unsigned char>& out, const char* pszType,
              const std::vector<unsigned char>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    // The CRC starts after the length field, so it covers only the type and the data, as PNG
    // requires.
    const size_t nStart = out.size();
    out.insert(out.end(), pszType, pszType + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong nCrc = crc32(0L, out.data() + nStart, static_cast<uInt>(out.size() - nStart));
    PutBigEndian(out, static_cast<uint32_t>(nCrc));
}

// Deflates the rows (filter byte 0, then the samples) one at a time: the raw image never exists.
bool DeflateRows(int nHeight, size_t nRowBytes, unsigned nFirstSample, bool b16Bit,
                 std::vector<unsigned char>& compressed) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Level Z_BEST_COMPRESSION makes long runs of zero rows shrink to a few hundred kilobytes.
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        return false;
    // A row is one filter byte (0, none) followed by the samples; output is drained in 64 KiB
    // pieces.
    std::vector<unsigned char> row(1 + nRowBytes, 0), buffer(1 << 16);
    bool bOk = true;
    for (int y = 0; y < nHeight && bOk; ++y) {
        // Clearing every row keeps the first row's sample from repeating in later rows.
        std::fill(row.begin(), row.end(), 0);
        if (y == 0) {
            // A 16-bit sample is big-endian, e.g. 0x1234 gives row[1] 0x12 and row[2] 0x34; for
            // RGB only the low byte of nFirstSample is kept.
            row[1] = static_cast<unsigned char>(b16Bit ? nFirstSample >> 8 : nFirstSample);
            if (b16Bit)
                row[2] = static_cast<unsigned char>(nFirstSample);
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        // Only the last row finishes the stream; earlier rows use Z_NO_FLUSH so matches can span
        // rows.
        const int nFlush = y + 1 == nHeight ? Z_FINISH : Z_NO_FLUSH;
        int nResult;
        // The loop drains again while the buffer came back full, and when finishing it keeps going
        // until deflate reports Z_STREAM_END.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            nResult = deflate(&stream, nFlush);
            compressed.insert(compressed.end(), buffer.data(),
                              buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (nFlush == Z_FINISH && nResult != Z_STREAM_END));
        // Only Z_STREAM_ERROR counts as failure; the loop then stops and the stream is still freed
        // below.
        bOk = nResult != Z_STREAM_ERROR;
    }
    deflateEnd(&stream);
    return bOk;
}

bool WriteBytes(const std::string& strPath, const std::vector<unsigned char>& bytes) {
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    // fclose runs even after a short write, and both must succeed.
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    return std::fclose(pFile) == 0 && bOk;
}

} // namespace

bool WriteZeroPng(const std::string& strPath, int nWidth, int nHeight, bool b16BitGrey,
                  unsigned nFirstSample) {
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    PutBigEndian(header, static_cast<uint32_t>(nWidth));
    PutBigEndian(header, static_cast<uint32_t>(nHeight));
    // Bit depth, colour type (0 grey, 2 RGB), compression, filter, interlace.
    header.insert(header.end(), {static_cast<unsigned char>(b16BitGrey ? 16 : 8),
                                 static_cast<unsigned char>(b16BitGrey ? 0 : 2), 0, 0, 0});
    PutChunk(png, "IHDR", header);
    std::vector<unsigned char> compressed;
    // size_t keeps the row size from overflowing int, e.g. 8192 RGB pixels give 24576 bytes.
    const size_t nRowBytes = static_cast<size_t>(nWidth) * (b16BitGrey ? 2 : 3);
    if (!DeflateRows(nHeight, nRowBytes, nFirstSample, b16BitGrey, compressed))
        return false;
    PutChunk(png, "IDAT", compressed);
    PutChunk(png, "IEND", {});
    return WriteBytes(strPath, png);
}

bool WriteOneTileFloatTiff(const std::string& strPath, int nSide) {
    // The tile's data: a deflate stream of a few zero bytes, far short of nSide^2 floats.
    std::vector<unsigned char> tile(64, 0), compressed(256);
    // On input this holds the buffer's capacity, on output the length compress2 produced.
    uLongf nCompressed = static_cast<uLongf>(compressed.size());
    if (compress2(compressed.data(), &nCompressed, tile.data(), tile.size(), 9) != Z_OK)
        return false;
    compressed.resize(nCompressed);

    struct Entry {
        uint16_t nTag, nType; // type 3 SHORT, 4 LONG
        uint32_t nValue;
    };
    // The tile data begins straight after the 8-byte header: "II", 42, and the directory offset.
    const uint32_t nDataOffset = 8;
    const uint32_t nSideValue = static_cast<uint32_t>(nSide);
    const Entry entries[] = {
        {256, 4, nSideValue},                               // ImageWidth
        {257, 4, nSideValue},                               // ImageLength
        {258, 3, 32},                                       // BitsPerSample
        {259, 3, 8},                                        // Compression: deflate
        {262, 3, 1},                                        // Photometric: black is zero
        {277, 3, 1},                                        // SamplesPerPixel
        {284, 3, 1},                                        // PlanarConfiguration: contiguous
        {322, 4, nSideValue},                               // TileWidth
        {323, 4, nSideValue},                               // TileLength
        {324, 4, nDataOffset},                              // TileOffsets
        {325, 4, static_cast<uint32_t>(compressed.size())}, // TileByteCounts
        {339, 3, 3},                                        // SampleFormat: IEEE float
    };
    std::vector<unsigned char> tiff = {'I', 'I', 42, 0};
    // The directory follows the data, e.g. 11 compressed bytes put it at offset 19.
    const uint32_t nIfdOffset = nDataOffset + static_cast<uint32_t>(compressed.size());
    PutLittleEndian(tiff, nIfdOffset, 4);
    tiff.insert(tiff.end(), compressed.begin(), compressed.end());
    PutLittleEndian(tiff, sizeof entries / sizeof entries[0], 2);
    for (const Entry& entry : entries) {
        PutLittleEndian(tiff, entry.nTag, 2);
        PutLittleEndian(tiff, entry.nType, 2);
        PutLittleEndian(tiff, 1, 4); // one value, held in the entry itself
        // A SHORT value sits in the first two bytes of the 4-byte value field, padded with two
        // zero bytes.
        PutLittleEndian(tiff, entry.nValue, entry.nType == 3 ? 2 : 4);
        if (entry.nType == 3)
            PutLittleEndian(tiff, 0, 2);
    }
    PutLittleEndian(tiff, 0, 4); // no next IFD
    return WriteBytes(strPath, tiff);
}

bool WritePfm(const std::string& strPath, int nWidth, int nHeight, long nFloats, float fValue) {
    // The negative scale marks the floats as little-endian, which the loop below writes.
    const std::string strHeader =
        "Pf\n" + std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n-1\n";
    std::vector<unsigned char> bytes(strHeader.begin(), strHeader.end());
    // nFloats is independent of nWidth × nHeight, so the data can fall short of what the header
    // declares.
    for (long i = 0; i < nFloats; ++i) {
        uint32_t nBits;
        // memcpy takes the float's bit pattern without conversion so it can be written byte by
        // byte.
        std::memcpy(&nBits, &fValue, sizeof nBits);
        PutLittleEndian(bytes, nBits, 4);
    }
    return WriteBytes(strPath, bytes);
}
