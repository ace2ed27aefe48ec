// Stands in for the main program and the uninstaller: writes its whole command line and its
// current folder, in UTF-8 on two lines, to its own path followed by ".txt".
#include <windows.h>

#include <string>

#include "base/strings.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), (DWORD)self.size()));
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW((DWORD)folder.size(), folder.data()));
    std::string text = str::WideToUtf8(GetCommandLineW()) + "\n" + str::WideToUtf8(folder) + "\n";

    // Written aside and moved into place, so a reader never sees half a record.
    std::wstring part = self + L".part", done = self + L".txt";
    HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(f, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(f);
    return MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
