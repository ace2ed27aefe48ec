// The compiled XML format of AndroidManifest.xml inside an APK.
#pragma once
#include <string>
#include <vector>

#include "tools/aapt/byte_reader.h"
#include "tools/aapt/string_pool.h"

namespace aapt {

const uint32_t kNoString = 0xffffffffu;

struct XmlAttribute {
    uint32_t ns = kNoString;
    uint32_t name = kNoString;
    uint32_t rawValue = kNoString;
    Value value;
};

struct XmlEvent {
    enum Kind { kStartTag, kEndTag } kind = kStartTag;
    uint32_t name = kNoString;
    uint32_t line = 0;
    std::vector<XmlAttribute> attributes;  // start tags only
};

class BinaryXml {
  public:
    // False with a reason when the document header, its string pool or its root element is
    // unusable. Nodes after a damaged one are dropped, as if the document ended there.
    bool Parse(const Bytes& data, std::string* error);

    const std::vector<XmlEvent>& Events() const { return events_; }
    const StringPool& Strings() const { return strings_; }

    // The framework attribute id of attribute `a` (android.R.attr.*), or 0.
    uint32_t NameResId(const XmlAttribute& a) const {
        return a.name < resIds_.size() ? resIds_[a.name] : 0;
    }
    // Index in `e.attributes` of the attribute with that resource id, or -1.
    int FindById(const XmlEvent& e, uint32_t resId) const;
    // Index of the attribute named `name` without a namespace, or -1.
    int FindByName(const XmlEvent& e, const char* name) const;

  private:
    bool ReadNode(const Chunk& c);

    StringPool strings_;
    std::vector<uint32_t> resIds_;
    std::vector<XmlEvent> events_;
};

}  // namespace aapt
