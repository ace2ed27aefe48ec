#include "tools/aapt/binary_xml.h"

#include <cstring>

namespace aapt {

// Layout: an XML chunk (type 0x0003) holding a string pool, a resource map (one attribute id per
// string index) and nodes. A node header is 16 bytes (chunk header, line, comment); a start tag
// continues with ns, name, attributeStart, attributeSize, attributeCount and three indices, and
// its attributes are ns, name, rawValue, then a typed value (size, 0, type, data).
bool BinaryXml::Parse(const Bytes& data, std::string* error) {
    *this = BinaryXml();
    Chunk doc;
    if (!Chunk::Read(data, 0, 8, &doc) || doc.type != kChunkXml) {
        *error = "not a compiled XML document";
        return false;
    }
    bool havePool = false, haveRoot = false;
    size_t offset = doc.headerSize;
    while (offset < doc.size) {
        Chunk c;
        if (!Chunk::Read(doc.bytes, offset, 8, &c)) break;  // the rest is unreadable: stop there
        if (c.type == kChunkStringPool && !havePool) {
            if (!strings_.Parse(c.bytes)) {
                *error = "bad string pool";
                return false;
            }
            havePool = true;
        } else if (c.type == kChunkXmlResourceMap) {
            for (size_t at = c.headerSize; at + 4 <= c.size; at += 4) resIds_.push_back(c.bytes.U32(at));
        } else if (c.type >= kChunkXmlStartNamespace && c.type <= kChunkXmlCdata) {
            if (c.type == kChunkXmlStartElement) haveRoot = true;
            if (haveRoot && !ReadNode(c)) break;
        }
        offset += c.size;
    }
    if (!havePool) {
        *error = "no string pool";
        return false;
    }
    if (!haveRoot || events_.empty()) {
        *error = "no root element";
        return false;
    }
    return true;
}

bool BinaryXml::ReadNode(const Chunk& c) {
    if (c.headerSize < 16) return false;
    if (c.type != kChunkXmlStartElement && c.type != kChunkXmlEndElement) return true;  // namespaces, text
    const Bytes& b = c.bytes;
    size_t ext = c.headerSize;
    XmlEvent e;
    e.line = b.U32(8);
    if (c.type == kChunkXmlEndElement) {
        if (!b.Has(ext, 8)) return false;
        e.kind = XmlEvent::kEndTag;
        e.name = b.U32(ext + 4);
        events_.push_back(std::move(e));
        return true;
    }
    if (!b.Has(ext, 20)) return false;
    e.name = b.U32(ext + 4);
    size_t attrStart = b.U16(ext + 8), attrSize = b.U16(ext + 10), attrCount = b.U16(ext + 12);
    if (attrCount > 0 && (attrSize < 20 || !b.Has(ext + attrStart, attrSize * attrCount))) return false;
    for (size_t i = 0; i < attrCount; i++) {
        size_t at = ext + attrStart + i * attrSize;
        XmlAttribute a;
        a.ns = b.U32(at);
        a.name = b.U32(at + 4);
        a.rawValue = b.U32(at + 8);
        a.value.type = b.U8(at + 15);
        a.value.data = b.U32(at + 16);
        e.attributes.push_back(a);
    }
    events_.push_back(std::move(e));
    return true;
}

int BinaryXml::FindById(const XmlEvent& e, uint32_t resId) const {
    for (size_t i = 0; i < e.attributes.size(); i++) {
        if (NameResId(e.attributes[i]) == resId) return int(i);
    }
    return -1;
}

int BinaryXml::FindByName(const XmlEvent& e, const char* name) const {
    for (size_t i = 0; i < e.attributes.size(); i++) {
        const XmlAttribute& a = e.attributes[i];
        std::string ns;
        if (a.ns != kNoString && strings_.Get(a.ns, &ns)) continue;
        if (strings_.At(a.name) == name) return int(i);
    }
    return -1;
}

}  // namespace aapt
