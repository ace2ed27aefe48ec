#include "updater/start_detached.h"

#include <windows.h>

#include "base/process.h"

namespace update {

bool StartDetached(const std::wstring& program, const std::wstring& arguments, bool inheritHandles,
                   unsigned long& error) {
    std::wstring commandLine = QuoteArgument(program) + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inheritHandles,
                        CREATE_NO_WINDOW | CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &si, &pi)) {
        error = GetLastError();
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    error = 0;
    return true;
}

}  // namespace update
