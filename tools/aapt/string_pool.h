// The string pool chunk shared by the compiled XML and the resource table.
#pragma once
#include <string>

#include "tools/aapt/byte_reader.h"

namespace aapt {

class StringPool {
  public:
    // Takes a whole string pool chunk; false when its header or offset table is malformed.
    bool Parse(const Bytes& chunk);
    uint32_t Count() const { return count_; }
    // String `index` in UTF-8; false (and an empty string) when it is out of range or corrupt.
    bool Get(uint32_t index, std::string* out) const;
    std::string At(uint32_t index) const {
        std::string s;
        Get(index, &s);
        return s;
    }

  private:
    bool GetUtf8(size_t offset, std::string* out) const;
    bool GetUtf16(size_t offset, std::string* out) const;

    Bytes chunk_;
    Bytes strings_;  // the string data area
    uint32_t count_ = 0;
    size_t offsetsAt_ = 0;
    bool utf8_ = false;
};

// UTF-16 code units to UTF-8; an unpaired surrogate is kept as its own 3-byte sequence.
std::string Utf16ToUtf8(const Bytes& units, size_t count);

}  // namespace aapt
