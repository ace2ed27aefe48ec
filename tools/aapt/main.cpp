// aapt.exe: prints what the Android SDK's "aapt dump badging <file.apk>" prints about an APK,
// for the lines the program needs (package, labels, version, SDK levels, permissions, activity).
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>

#include "base/strings.h"
#include "tools/aapt/apk_file.h"
#include "tools/aapt/badging.h"

namespace {

const size_t kManifestLimit = 16u << 20;
const size_t kTableLimit = 256u << 20;

int Error(const std::string& message) {
    fputs(message.c_str(), stderr);
    return 1;
}

int DumpBadging(const std::wstring& path) {
    aapt::ApkFile apk;
    switch (apk.Open(path)) {
        case aapt::ApkFile::kCannotOpen:
            return Error("ERROR: dump failed because assets could not be loaded\n");
        case aapt::ApkFile::kNotZip:
            return Error("ERROR: dump failed because the file is not a zip archive (APK)\n");
        case aapt::ApkFile::kOk:
            break;
    }
    std::string manifest, table;
    if (!apk.Read("AndroidManifest.xml", &manifest, kManifestLimit)) {
        return Error("ERROR: dump failed because no AndroidManifest.xml found\n");
    }
    // No table is fine (nothing then resolves); an unreadable one is an error.
    bool tableOk = apk.Read("resources.arsc", &table, kTableLimit);
    if (!tableOk && !table.empty()) return Error("ERROR: dump failed because resources.arsc is unreadable\n");
    auto bytes = [](const std::string& s) { return aapt::Bytes{reinterpret_cast<const uint8_t*>(s.data()), s.size()}; };
    aapt::BadgingResult r = aapt::DumpBadging(bytes(manifest), bytes(table));
    // The lines are UTF-8 bytes: no text-mode line-end translation.
    fwrite(r.out.data(), 1, r.out.size(), stdout);
    fflush(stdout);
    if (!r.err.empty()) fputs(r.err.c_str(), stderr);
    return r.exitCode;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2 || std::wstring(argv[1]) != L"dump") {
        return Error("Usage: aapt dump badging <file.apk>\n");
    }
    if (argc < 3) return Error("ERROR: no dump option specified\n");
    if (argc < 4) return Error("ERROR: no dump file specified\n");
    if (std::wstring(argv[2]) != L"badging") {
        return Error("ERROR: unsupported dump option '" + str::WideToUtf8(argv[2]) + "' (only badging)\n");
    }
    return DumpBadging(argv[3]);
}
