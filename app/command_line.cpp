#include "app/command_line.h"

#include <algorithm>

#include "base/strings.h"

static const wchar_t kOpenApkFile[] = L"--open-apk-file";

StartupRun ChooseRun(const std::wstring& cmdLine) {
    if (cmdLine.find(L"--assoc") != std::wstring::npos) return StartupRun::Assoc;
    if (cmdLine.find(L"--disassoc") != std::wstring::npos) return StartupRun::Disassoc;
    if (cmdLine.find(kOpenApkFile) != std::wstring::npos) return StartupRun::ApkFile;
    return StartupRun::Normal;
}

bool ApkFileFromCommandLine(const std::wstring& cmdLine, std::wstring* fileText) {
    bool found = false;
    std::wstring text;
    for (std::wstring piece : str::Split(cmdLine, L' ')) {
        piece = str::Trim(piece);
        if (piece.empty()) continue;
        piece.erase(std::remove(piece.begin(), piece.end(), L'"'), piece.end());
        if (found) text += piece + L' ';
        else found = piece == kOpenApkFile;
    }
    if (found && fileText) *fileText = text;
    return found;
}
