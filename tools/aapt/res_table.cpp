/*
 * Parses a resources.arsc table into packages keyed by id, each holding per-type lists of type
 * chunks. Each type chunk is kept as a view into the input bytes along with its decoded
 * configuration. GetResource locates an id's entry in every variant of its type, keeps the
 * variants that Match the request, picks the best by IsBetterThan and reads that entry's plain
 * value. ResolveReference repeats this to follow references. Locales and Densities scan every
 * variant, and because the views point into the caller's bytes, those bytes must outlive the
 * table.
 */
#include "tools/aapt/res_table.h"

#include <algorithm>
#include <set>

namespace aapt {

namespace {
const uint8_t kTypeFlagSparse = 0x01, kTypeFlagOffset16 = 0x02;
const uint16_t kEntryFlagComplex = 0x0001;
}  // namespace

// Layout: a table chunk (header with the package count), the global string pool of values,
// then package chunks. A package header holds id, name (128 UTF-16 units) and the offsets of its
// type and key name pools; its type chunks each hold one configuration's entries of one type.
bool ResTable::Parse(const Bytes& data, std::string* error) {
    *this = ResTable();
    // A minimum header of 12 bytes makes room for the package count after the chunk header.
    Chunk table;
    if (!Chunk::Read(data, 0, 12, &table) || table.type != kChunkTable) {
        *error = "not a resource table";
        return false;
    }
    bool havePool = false;
    // Any damaged chunk fails the whole table, not just the rest of it.
    for (size_t offset = table.headerSize; offset < table.size;) {
        Chunk c;
        if (!Chunk::Read(table.bytes, offset, 8, &c)) {
            *error = "damaged chunk in the resource table";
            return false;
        }
        // Only the first string pool is parsed, and later ones are skipped.
        if (c.type == kChunkStringPool && !havePool) {
            if (!strings_.Parse(c.bytes)) {
                *error = "bad string pool in the resource table";
                return false;
            }
            havePool = true;
        } else if (c.type == kChunkTablePackage && !ParsePackage(c, error)) {
            return false;
        }
        offset += c.size;
    }
    return true;
}

bool ResTable::ParsePackage(const Chunk& p, std::string* error) {
    // 284 bytes cover the chunk header, the id, the 256-byte name and the four 32-bit fields that
    // follow.
    if (p.headerSize < 284) {
        *error = "bad package header in the resource table";
        return false;
    }
    // Only the low byte of the id is used, so packages that share it merge their types into one
    // entry.
    Package& pkg = packages_[uint8_t(p.bytes.U32(8))];
    for (size_t offset = p.headerSize; offset < p.size;) {
        Chunk c;
        if (!Chunk::Read(p.bytes, offset, 8, &c)) {
            *error = "damaged chunk in a resource package";
            return false;
        }
        // The offset advances before the `continue`, so type specs, pools and unknown chunks are
        // stepped over.
        offset += c.size;
        if (c.type != kChunkTableType) continue;
        // Type header: chunk header, id, flags, reserved, entryCount, entriesStart, config.
        if (c.headerSize < 20 + 4) {
            *error = "bad type header in the resource table";
            return false;
        }
        TypeVariant t;
        uint8_t id = c.bytes.U8(8);
        uint8_t flags = c.bytes.U8(9);
        t.entryCount = c.bytes.U32(12);
        t.entriesStart = c.bytes.U32(16);
        // The configuration view stops at the end of the header, and Read clamps it further to its
        // stated size.
        t.config = ResConfig::Read(c.bytes.Sub(20, c.headerSize - 20));
        t.sparse = (flags & kTypeFlagSparse) != 0;
        t.offset16 = (flags & kTypeFlagOffset16) != 0;
        t.offsetsAt = c.headerSize;
        t.chunk = c.bytes;
        // Sparse tables hold 4-byte (index, offset / 4) pairs, offset16 tables hold 2-byte
        // offsets, and the rest hold 4-byte offsets.
        size_t unit = (t.sparse || !t.offset16) ? 4 : 2;
        // The check confirms the whole offsets array fits in the chunk, which EntryOffset relies
        // on.
        if (id == 0 || t.entriesStart > c.size || !c.bytes.Has(t.offsetsAt, size_t(t.entryCount) * unit)) {
            *error = "bad type chunk in the resource table";
            return false;
        }
        pkg.types[id].push_back(t);
    }
    return true;
}

size_t ResTable::EntryOffset(const TypeVariant& t, uint32_t index) const {
    // The result is an offset within the chunk, and 0 means there is no entry.
    uint64_t rel = 0;
    if (t.sparse) {
        // Sorted (entry index, offset / 4) pairs.
        bool found = false;
        // The scan is linear, so it does not depend on the pairs being sorted.
        for (uint32_t i = 0; i < t.entryCount && !found; i++) {
            if (t.chunk.U16(t.offsetsAt + i * 4) == index) {
                rel = uint64_t(t.chunk.U16(t.offsetsAt + i * 4 + 2)) * 4;
                found = true;
            }
        }
        if (!found) return 0;
    } else {
        if (index >= t.entryCount) return 0;
        if (t.offset16) {
            uint16_t o = t.chunk.U16(t.offsetsAt + index * 2);
            // 0xffff marks a missing entry. Other values are scaled by 4.
            if (o == 0xffff) return 0;
            rel = uint64_t(o) * 4;
        } else {
            uint32_t o = t.chunk.U32(t.offsetsAt + size_t(index) * 4);
            if (o == 0xffffffffu) return 0;
            rel = o;
        }
    }
    // 64-bit arithmetic keeps a large offset from wrapping before the bounds test.
    uint64_t at = t.entriesStart + rel;
    // An entry: size, flags, key, then (for a plain entry) the value at `size`.
    if (at + 8 > t.chunk.size) return 0;
    return size_t(at);
}

bool ResTable::GetResource(uint32_t id, const ResConfig& request, Value* out) const {
    // An id is laid out as package, type and entry. For example, 0x7f040012 gives package 0x7f,
    // type 4 and entry 0x12.
    auto pkg = packages_.find(uint8_t(id >> 24));
    if (pkg == packages_.end()) return false;
    auto type = pkg->second.types.find(uint8_t((id >> 16) & 0xff));
    if (type == pkg->second.types.end()) return false;
    uint32_t index = id & 0xffff;
    const TypeVariant* best = nullptr;
    size_t bestEntry = 0;
    for (const TypeVariant& t : type->second) {
        size_t entry = EntryOffset(t, index);
        if (!entry || !t.config.Match(request)) continue;
        // A later variant replaces the current best only when it is strictly better, so ties keep
        // the earlier chunk.
        if (best && !t.config.IsBetterThan(best->config, request)) continue;
        best = &t;
        bestEntry = entry;
    }
    if (!best) return false;
    const Bytes& b = best->chunk;
    uint16_t entrySize = b.U16(bestEntry);
    if (b.U16(bestEntry + 2) & kEntryFlagComplex) return false;  // a bag, not a plain value
    size_t valueAt = bestEntry + entrySize;
    if (entrySize < 8 || !b.Has(valueAt, 8)) return false;
    // A value is size (2 bytes), a zero byte, the type (1 byte) and the data (4 bytes).
    out->type = b.U8(valueAt + 3);
    out->data = b.U32(valueAt + 4);
    return true;
}

void ResTable::ResolveReference(Value* value, const ResConfig& request) const {
    // The loop stops after 20 hops, at a null reference, or when an id does not resolve. In the
    // last case the value keeps the last reference it reached.
    for (int i = 0; i < 20 && value->type == kTypeReference && value->data != 0; i++) {
        if (!GetResource(value->data, request, value)) return;
    }
}

std::vector<std::pair<std::string, ResConfig>> ResTable::Locales() const {
    // The map is keyed by locale string, so the first configuration seen for each locale is kept.
    // The default configuration gives the key "", and the result comes out sorted by string.
    std::map<std::string, ResConfig> found;
    for (const auto& pkg : packages_) {
        for (const auto& type : pkg.second.types) {
            for (const TypeVariant& t : type.second) found.emplace(t.config.Bcp47Locale(), t.config);
        }
    }
    return {found.begin(), found.end()};
}

std::vector<int> ResTable::Densities() const {
    std::set<int> found;
    for (const auto& pkg : packages_) {
        for (const auto& type : pkg.second.types) {
            // A zero density is counted as 160 (medium), as IsBetterThan does.
            for (const TypeVariant& t : type.second) found.insert(t.config.density ? t.config.density : 160);
        }
    }
    return {found.begin(), found.end()};
}

}  // namespace aapt
