/*
 * Reads strings out of a string pool chunk and returns them as UTF-8, whether the pool stores
 * UTF-8 or UTF-16. Parse checks the header and offset table, then records where the offsets and
 * string data lie. Get looks up one offset and picks GetUtf8 or GetUtf16 by the pool's flag; each
 * reads a length prefix and checks bounds and the closing NUL. UTF-16 text goes through
 * Utf16ToUtf8, which joins surrogate pairs.
 */
#include "tools/aapt/string_pool.h"

namespace aapt {

namespace {
// Bit of the header's flags word that marks the strings as UTF-8; without it they are read as
// UTF-16.
const uint32_t kUtf8Flag = 1u << 8;

// Encodes one code point in 1 to 4 bytes, chosen by its range; e.g. 0xE9 is below 0x800 and gives
// 0xC3 0xA9.
void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xc0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xe0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out->push_back(char(0x80 | (cp & 0x3f)));
    } else {
        out->push_back(char(0xf0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3f)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out->push_back(char(0x80 | (cp & 0x3f)));
    }
}
}  // namespace

std::string Utf16ToUtf8(const Bytes& units, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; i++) {
        uint32_t c = units.U16(i * 2);
        // A high surrogate is joined only when the next unit is a low surrogate; e.g. 0xD83D then
        // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < count) {
            uint32_t low = units.U16((i + 1) * 2);
            if (low >= 0xdc00 && low < 0xe000) {
                AppendUtf8(0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00), &out);
                // Skips the low unit that was just consumed.
                i++;
                continue;
            }
        }
        AppendUtf8(c, &out);
    }
    return out;
}

// Header: type, headerSize, size, stringCount, styleCount, flags, stringsStart, stylesStart;
// then one 32-bit offset per string, relative to stringsStart.
bool StringPool::Parse(const Bytes& chunk) {
    *this = StringPool();
    Chunk c;
    // 28 bytes covers every header field read below.
    if (!Chunk::Read(chunk, 0, 28, &c) || c.type != kChunkStringPool) return false;
    uint32_t count = chunk.U32(8);
    uint32_t styleCount = chunk.U32(12);
    uint32_t flags = chunk.U32(16);
    uint32_t stringsStart = chunk.U32(20);
    uint32_t stylesStart = chunk.U32(24);
    // The string and style offset tables, 4 bytes per entry, must fit after the header; the sum is
    // done in 64 bits so large counts cannot wrap.
    if (uint64_t(c.headerSize) + uint64_t(count + uint64_t(styleCount)) * 4 > c.size) return false;
    if (count > 0) {
        if (stringsStart < c.headerSize || stringsStart >= c.size) return false;
        // String data ends where style data starts, if styles follow it inside the chunk;
        // otherwise it runs to the chunk's end.
        size_t end = (styleCount > 0 && stylesStart > stringsStart && stylesStart <= c.size) ? stylesStart : c.size;
        strings_ = c.bytes.Sub(stringsStart, end - stringsStart);
    }
    // These fields are set only after every check has passed, so a failed Parse leaves the empty
    // pool from the reset.
    chunk_ = c.bytes;
    count_ = count;
    offsetsAt_ = c.headerSize;
    utf8_ = (flags & kUtf8Flag) != 0;
    return true;
}

bool StringPool::Get(uint32_t index, std::string* out) const {
    out->clear();
    if (index >= count_) return false;
    size_t offset = chunk_.U32(offsetsAt_ + size_t(index) * 4);
    // Offsets are relative to the string data area; the getters check the rest of the entry.
    if (offset >= strings_.size) return false;
    return utf8_ ? GetUtf8(offset, out) : GetUtf16(offset, out);
}

// UTF-8 entry: UTF-16 length (1 or 2 bytes), byte length (1 or 2 bytes), bytes, NUL.
bool StringPool::GetUtf8(size_t offset, std::string* out) const {
    auto readLength = [&](size_t* at) {
        size_t len = strings_.U8(*at);
        // A set high bit makes the length two bytes with 15 bits of value; e.g. 0x81 0x02 gives
        // 0x102 = 258.
        if (len & 0x80) {
            len = ((len & 0x7f) << 8) | strings_.U8(*at + 1);
            *at += 2;
        } else {
            *at += 1;
        }
        return len;
    };
    // The first length counts UTF-16 units and is skipped; only the byte length after it is used.
    readLength(&offset);
    size_t len = readLength(&offset);
    // The bytes and the NUL after them must lie inside the data area.
    if (!strings_.Has(offset, len + 1) || strings_.U8(offset + len) != 0) return false;
    out->assign(reinterpret_cast<const char*>(strings_.data + offset), len);
    return true;
}

// UTF-16 entry: length in units (1 or 2 units), units, NUL unit.
bool StringPool::GetUtf16(size_t offset, std::string* out) const {
    size_t len = strings_.U16(offset);
    offset += 2;
    // A set high bit makes the length two units with 31 bits of value; e.g. 0x8001 0x0000 gives
    // 0x10000 units.
    if (len & 0x8000) {
        len = ((len & 0x7fff) << 16) | strings_.U16(offset);
        offset += 2;
    }
    if (!strings_.Has(offset, len * 2 + 2) || strings_.U16(offset + len * 2) != 0) return false;
    *out = Utf16ToUtf8(strings_.Sub(offset, len * 2), len);
    return true;
}

}  // namespace aapt
