#include "transfer/apk_identity.h"

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"

std::wstring AaptPath() { return folders::ProgramFolder() + L"aapt.exe"; }

namespace {

// The value of ` key='...'` in `line`; package names, version codes and split names hold no quotes.
std::string Field(std::string_view line, const char* key) {
    std::string needle = std::string(" ") + key + "='";
    size_t at = line.find(needle);
    if (at == std::string_view::npos) return std::string();
    size_t begin = at + needle.size();
    size_t end = line.find('\'', begin);
    return std::string(line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

}  // namespace

ApkIdentity ParsePackageLine(std::string_view badging) {
    ApkIdentity id;
    size_t start = 0;
    while (start < badging.size()) {
        size_t end = badging.find('\n', start);
        if (end == std::string_view::npos) end = badging.size();
        std::string_view line = badging.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, 9) != "package: ") continue;
        id.read = true;
        id.package = Field(line, "name");
        id.version_code = Field(line, "versionCode");
        id.split = Field(line, "split");
        break;
    }
    return id;
}

ApkIdentity ReadApkIdentity(const std::wstring& apk, const std::wstring& aapt, const RunOptions& options) {
    CapturedRun run = RunCapturingOutput(aapt, QuoteArgument(aapt) + L" dump badging " + QuoteArgument(apk), options);
    if (run.end != RunEnd::Finished) {
        zlog::Error(str::Format(L"%ls could not read %ls (run end %d)", aapt.c_str(), apk.c_str(), (int)run.end));
        return ApkIdentity();
    }
    return ParsePackageLine(run.output);
}
