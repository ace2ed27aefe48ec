// Stands in for aapt: "echo_tool dump badging <path>" prints badging lines whose label and
// version are the path exactly as it arrived, and a line on standard error. A path ending in
// ".hang" makes it wait for ever instead (until it is ended from outside).
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/strings.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    std::wstring path = argv[3];
    if (str::EndsWith(path, L".hang")) Sleep(INFINITE);
    // Escaped the way aapt prints values.
    std::string text;
    for (char c : str::WideToUtf8(path)) {
        if (c == '\\' || c == '"') text += '\\';
        text += c;
    }
    printf("package: name='echo.tool' versionCode='1' versionName='%s'\n", text.c_str());
    printf("application-label:'%s'\n", text.c_str());
    fprintf(stderr, "application-label:'from stderr'\n");
    return 0;
}
