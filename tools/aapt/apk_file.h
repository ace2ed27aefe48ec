// Reading members of an APK (a zip archive) into memory.
#pragma once
#include <string>

namespace aapt {

class ApkFile {
  public:
    enum Status { kOk, kCannotOpen, kNotZip };
    ~ApkFile();
    Status Open(const std::wstring& path);
    // Reads member `name` whole; false when it is missing, damaged or larger than `limit`.
    bool Read(const char* name, std::string* out, size_t limit) const;

  private:
    void* zip_ = nullptr;
};

}  // namespace aapt
