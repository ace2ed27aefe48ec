// The compiled resource table (resources.arsc): resolves references such as @string/app_name
// to the value that fits a requested configuration.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tools/aapt/byte_reader.h"
#include "tools/aapt/res_config.h"
#include "tools/aapt/string_pool.h"

namespace aapt {

class ResTable {
  public:
    // False with a reason when the table's structure is damaged.
    bool Parse(const Bytes& data, std::string* error);

    // Every locale that some value is given for, in BCP 47 form, sorted, each once; the default
    // configuration gives "". Each comes with a configuration carrying that locale.
    std::vector<std::pair<std::string, ResConfig>> Locales() const;
    // Every density some value is given for (none counts as 160), sorted, each once.
    std::vector<int> Densities() const;

    // Follows references (at most 20 steps) to a plain value for `request`. A reference that
    // leads nowhere, or to a bag, is left as it is.
    void ResolveReference(Value* value, const ResConfig& request) const;
    // The text of a string value of this table.
    std::string StringOf(const Value& value) const { return strings_.At(value.data); }

  private:
    struct TypeVariant {
        ResConfig config;
        Bytes chunk;
        uint32_t entryCount = 0;
        size_t entriesStart = 0, offsetsAt = 0;
        bool sparse = false, offset16 = false;
    };
    struct Package {
        std::map<uint8_t, std::vector<TypeVariant>> types;
    };

    bool ParsePackage(const Chunk& c, std::string* error);
    // Offset of entry `index` inside the variant's chunk, or 0 when the variant has none.
    size_t EntryOffset(const TypeVariant& t, uint32_t index) const;
    bool GetResource(uint32_t id, const ResConfig& request, Value* out) const;

    StringPool strings_;
    std::map<uint8_t, Package> packages_;
};

}  // namespace aapt
