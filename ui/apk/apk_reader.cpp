/*
 * Gathers what the APK dialog shows about a file. It runs aapt's badging dump and parses what it
 * printed, reads the file's size as text, and formats the two addresses of the information page.
 * Only ReadApk starts a process; the address builders just format and percent-encode strings.
 */
#include "ui/apk/apk_reader.h"

#include <windows.h>

#include "base/strings.h"
#include "base/folders.h"

ApkFacts ReadApk(const std::wstring& apkPath, const std::wstring& aapt, const RunOptions& options) {
    ApkFacts facts;
    std::wstring cmdLine = QuoteArgument(aapt) + L" dump badging " + QuoteArgument(apkPath);
    // A run that did not finish returns facts with neither parsed info nor size text.
    CapturedRun run = RunCapturingOutput(aapt, cmdLine, options);
    // The exit code says nothing the lines do not: no label means nothing to show.
    if (run.end != RunEnd::Finished) return facts;
    facts.info = ParseBadging(run.output);
    facts.size_text = ApkSizeText(apkPath);
    return facts;
}

std::wstring ApkSizeText(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return FormatApkSize(0);
    // The two 32-bit halves make one 64-bit size, so files of 4 GB or more are not cut short.
    return FormatApkSize(((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow);
}

std::wstring ApkInfoPageAddress(const std::wstring& programFolder, const std::wstring& label,
                                const std::wstring& version, const std::wstring& size) {
    return str::Format(L"file://%stemplate\\info.html#name=%s&ver=%s&size=%s", programFolder.c_str(),
                       str::PercentEncode(label).c_str(), str::PercentEncode(version).c_str(),
                       str::PercentEncode(size).c_str());
}

std::wstring ApkWaitingPageAddress(const std::wstring& programFolder, const std::wstring& status) {
    return str::Format(L"file://%stemplate\\info.html#status=%s", programFolder.c_str(),
                       str::PercentEncode(status).c_str());
}
