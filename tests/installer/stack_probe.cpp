// A test plug-in that exercises the plug-in's stack functions from inside a real installer.
#include <windows.h>

#include "setupwindow/nsis_plugin.h"

#define PROBE_EXPORT extern "C" __declspec(dllexport) void
#define PROBE_ARGS HWND, int size, wchar_t *vars, nsis::StackNode **top, nsis::ExtraParameters *extra

// Pops a value and pushes it back.
PROBE_EXPORT Echo(PROBE_ARGS) {
    nsis::RecordContext(size, vars, top, extra);
    nsis::PushString(nsis::PopValue().c_str());
}

// Pops a number and pushes it back in decimal.
PROBE_EXPORT EchoInt(PROBE_ARGS) {
    nsis::RecordContext(size, vars, top, extra);
    nsis::PushInt(nsis::PopInt());
}

// Pushes "empty" when there was nothing to pop, else "value".
PROBE_EXPORT PopState(PROBE_ARGS) {
    nsis::RecordContext(size, vars, top, extra);
    wchar_t buf[nsis::kValueBuffer];
    nsis::PushString(nsis::PopString(buf, 0) ? L"empty" : L"value");
}

// Pops through a five-unit buffer and pushes what fitted.
PROBE_EXPORT Cut(PROBE_ARGS) {
    nsis::RecordContext(size, vars, top, extra);
    wchar_t buf[5] = L"";
    nsis::PopString(buf, 5);
    nsis::PushString(buf);
}

// Pops a function address (GetFunctionAddress) and runs that installer function.
PROBE_EXPORT RunFunction(PROBE_ARGS) {
    nsis::RecordContext(size, vars, top, extra);
    nsis::RegisterCallback(GetModuleHandleW(L"zumstackprobe"));
    nsis::RunInstallerFunction(nsis::PopInt());
}
