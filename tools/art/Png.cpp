/*
 * Produces PNG bytes in memory. The RGB path hands the image to the framework's encoder. The
 * greyscale path builds the file itself: the signature, an IHDR chunk, one IDAT holding the
 * zlib-compressed rows, and an empty IEND. writeChunk frames each chunk with its length, type,
 * body and CRC.
 */
#include "tools/art/Png.h"

#include <array>

namespace art
{

juce::MemoryBlock encodeRgbPng(const juce::Image& image)
{
    jassert(image.getFormat() == juce::Image::RGB);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

namespace
{

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    // Lookup table for the reflected CRC-32 polynomial that PNG chunks use, built once on the
    // first call.
    static const auto table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting before and after means the default crc of 0 starts the register at all ones, and
    // passing an earlier result continues a running CRC.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void writeBigEndian(juce::MemoryOutputStream& out, uint32_t v)
{
    out.writeByte(char(v >> 24));
    out.writeByte(char(v >> 16));
    out.writeByte(char(v >> 8));
    out.writeByte(char(v));
}

void writeChunk(juce::MemoryOutputStream& out, const char type[4], const juce::MemoryBlock& body)
{
    writeBigEndian(out, uint32_t(body.getSize()));
    // The CRC covers the four type bytes and the body but not the length field, so type and body
    // are joined before hashing.
    juce::MemoryBlock typed(type, 4);
    typed.append(body.getData(), body.getSize());
    out.write(typed.getData(), typed.getSize());
    writeBigEndian(out, crc32(static_cast<const uint8_t*>(typed.getData()), typed.getSize()));
}

} // namespace

juce::MemoryBlock encodeGreyPng(const std::vector<uint8_t>& levels, int width, int height)
{
    jassert(levels.size() == size_t(width) * size_t(height));
    juce::MemoryOutputStream out;
    const uint8_t signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    out.write(signature, sizeof(signature));

    juce::MemoryOutputStream header;
    writeBigEndian(header, uint32_t(width));
    writeBigEndian(header, uint32_t(height));
    const uint8_t bitDepth = 8, greyscale = 0, deflate = 0, adaptive = 0, noInterlace = 0;
    for (uint8_t b : { bitDepth, greyscale, deflate, adaptive, noInterlace })
        header.writeByte(char(b));
    writeChunk(out, "IHDR", header.getMemoryBlock());

    // Each row starts with filter type 0 (none); the zlib stream is one IDAT.
    juce::MemoryOutputStream compressed;
    {
        // Level 9 is the strongest compression. The enclosing scope destroys the compressor before
        // compressed is read, so the finished stream is all there.
        juce::GZIPCompressorOutputStream zlib(compressed, 9);
        for (int y = 0; y < height; ++y)
        {
            zlib.writeByte(0);
            zlib.write(levels.data() + size_t(y) * size_t(width), size_t(width));
        }
        zlib.flush();
    }
    writeChunk(out, "IDAT", compressed.getMemoryBlock());
    writeChunk(out, "IEND", {});
    return out.getMemoryBlock();
}

} // namespace art
