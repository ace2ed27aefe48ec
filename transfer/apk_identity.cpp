#include "transfer/apk_identity.h"

#include <map>

#include "base/folders.h"
#include "base/log.h"
#include "base/strings.h"

std::wstring AaptPath() { return folders::ProgramFolder() + L"aapt.exe"; }

namespace {

bool IsKeyChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when `rest` begins with " key='" (the next field) or is empty (the line's end).
bool AtFieldEnd(std::string_view rest) {
    if (rest.empty() || rest == "\r") return true;
    if (rest[0] != ' ') return false;
    size_t i = 1;
    while (i < rest.size() && IsKeyChar(rest[i])) ++i;
    return i > 1 && rest.substr(i, 2) == "='";
}

// The fields of a line of ` key='value'` pairs. aapt does not escape quotes inside values, so a
// value ends at the quote that ends the line or is followed by the next key.
std::map<std::string, std::string> Fields(std::string_view line) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        size_t eq = line.find("='", at);
        if (eq == std::string_view::npos) break;
        size_t keyStart = line.rfind(' ', eq);
        std::string key(line.substr(keyStart == std::string_view::npos ? 0 : keyStart + 1, eq - keyStart - 1));
        size_t end = eq + 2;
        while (end < line.size() && !(line[end] == '\'' && AtFieldEnd(line.substr(end + 1)))) ++end;
        fields[key] = std::string(line.substr(eq + 2, end - eq - 2));
        at = end + 1;
    }
    return fields;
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
        std::map<std::string, std::string> fields = Fields(line.substr(8));
        id.package = fields["name"];
        id.version_code = fields["versionCode"];
        id.split = fields["split"];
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
