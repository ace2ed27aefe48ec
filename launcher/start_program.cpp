#include "launcher/start_program.h"

#include <windows.h>

#include "base/handles.h"

std::wstring StartCommandLine(const std::wstring& path, const std::wstring& params) {
    return L"\"" + path + L"\" " + params;
}

std::wstring WorkingFolderOf(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool IsExistingFile(const std::wstring& path) {
    if (path.empty()) return false;
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool StartProgram(const std::wstring& path, const std::wstring& params) {
    std::wstring cmdLine = StartCommandLine(path, params);
    std::wstring folder = WorkingFolderOf(path);
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi = {};
    // The program is named apart from the command line: with an unquoted path the system would
    // try "C:\Program.exe" and the like first.
    if (!CreateProcessW(path.c_str(), cmdLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return false;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    return true;
}
