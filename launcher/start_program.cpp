/*
 * StartProgram derives the working folder and the quoted command line from the path alone, then
 * passes both to StartProcess.
 */
#include "launcher/start_program.h"

#include <windows.h>

#include "base/process.h"

std::wstring StartCommandLine(const std::wstring& path, const std::wstring& params) {
    return L"\"" + path + L"\" " + params;
}

std::wstring WorkingFolderOf(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    // For "C:\a\b.exe" the last backslash is at 4, giving "C:\a\"; a bare "b.exe" gives empty
    // text.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool IsExistingFile(const std::wstring& path) {
    if (path.empty()) return false;
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool StartProgram(const std::wstring& path, const std::wstring& params) {
    StartOptions options;
    options.workingFolder = WorkingFolderOf(path);
    // Only NotStarted counts as failure.
    return StartProcess(path, StartCommandLine(path, params), options).end != RunEnd::NotStarted;
}
