// What the APK dialog learns about a file before it shows anything: aapt's badging and the
// file's size, and the address of the information page that shows them.
#pragma once
#include <string>

#include "base/process.h"
#include "transfer/apk_identity.h"
#include "ui/apk/apk_info.h"

struct ApkFacts {
    ApkInfo info;
    std::wstring size_text;  // "%.2f MB" / "%.2f KB"
};

// Runs `aapt` with "dump badging <apk>" (directly, never through cmd.exe, so that any file
// name reaches it unchanged), parses what it printed and reads the file's size. A tool that
// cannot start, runs past the bound or is cancelled gives an empty label.
ApkFacts ReadApk(const std::wstring& apkPath, const std::wstring& aapt = AaptPath(),
                 const RunOptions& options = RunOptions());

// The size text of the file at `path`; "0.00 KB" when its size cannot be read.
std::wstring ApkSizeText(const std::wstring& path);

// "file://<folder>template\info.html#name=…&ver=…&size=…" with each value percent-encoded,
// so a label holding "&", "#" or "%" neither cuts the other values nor shows wrongly.
std::wstring ApkInfoPageAddress(const std::wstring& programFolder, const std::wstring& label,
                                const std::wstring& version, const std::wstring& size);

// The same page while the file is read: "file://<folder>template\info.html#status=…", which
// shows only the status line (percent-encoded) and no install button.
std::wstring ApkWaitingPageAddress(const std::wstring& programFolder, const std::wstring& status);
