// Bounds-checked little-endian reads over a byte range: every decoder of the APK's binary
// formats goes through these, so a truncated or corrupt file can never read past its end.
#pragma once
#include <cstddef>
#include <cstdint>

namespace aapt {

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    uint8_t U8(size_t offset) const { return Has(offset, 1) ? data[offset] : 0; }
    uint16_t U16(size_t offset) const {
        return Has(offset, 2) ? uint16_t(data[offset] | (data[offset + 1] << 8)) : 0;
    }
    uint32_t U32(size_t offset) const {
        return Has(offset, 4) ? uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
                                    uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24
                              : 0;
    }
    // The part [offset, offset + count), or an empty range when it does not fit.
    Bytes Sub(size_t offset, size_t count) const {
        return Has(offset, count) ? Bytes{data + offset, count} : Bytes{};
    }
};

// Chunk types of the compiled resource formats.
enum ChunkType : uint16_t {
    kChunkStringPool = 0x0001,
    kChunkTable = 0x0002,
    kChunkXml = 0x0003,
    kChunkXmlStartNamespace = 0x0100,
    kChunkXmlEndNamespace = 0x0101,
    kChunkXmlStartElement = 0x0102,
    kChunkXmlEndElement = 0x0103,
    kChunkXmlCdata = 0x0104,
    kChunkXmlResourceMap = 0x0180,
    kChunkTablePackage = 0x0200,
    kChunkTableType = 0x0201,
    kChunkTableTypeSpec = 0x0202,
};

// A chunk header at `offset` of `in`: type, header size and total size, checked to fit.
struct Chunk {
    uint16_t type = 0;
    uint16_t headerSize = 0;
    uint32_t size = 0;
    Bytes bytes;  // the whole chunk

    static bool Read(const Bytes& in, size_t offset, size_t minHeader, Chunk* out) {
        if (!in.Has(offset, 8)) return false;
        out->type = in.U16(offset);
        out->headerSize = in.U16(offset + 2);
        out->size = in.U32(offset + 4);
        if (out->headerSize < minHeader || out->headerSize < 8 || out->size < out->headerSize) return false;
        if (!in.Has(offset, out->size)) return false;
        out->bytes = in.Sub(offset, out->size);
        return true;
    }
};

// Types of a typed value (Res_value::dataType).
enum ValueType : uint8_t {
    kTypeNull = 0x00,
    kTypeReference = 0x01,
    kTypeString = 0x03,
    kTypeFirstInt = 0x10,
    kTypeLastInt = 0x1f,
};

struct Value {
    uint8_t type = kTypeNull;
    uint32_t data = 0;
};

}  // namespace aapt
