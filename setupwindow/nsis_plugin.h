// The installer side of the plug-in calls: the NSIS string stack, the calling context and the
// extra-parameter calls (run an installer function, register a plug-in callback).
#pragma once
#include <windows.h>

#include <string>

namespace nsis {

// One node of the installer's string stack: the next node, then `stringSize` UTF-16 units.
struct StackNode {
    StackNode* next;
    wchar_t text[1];
};

enum PluginMessage { kUnload = 1 };
typedef UINT_PTR (*PluginCallback)(PluginMessage);

// The installer's extra parameters, in its own layout.
struct ExtraParameters {
    void* execFlags;
    int (__stdcall* executeCodeSegment)(int address, HWND parent);
    void (__stdcall* validateFilename)(wchar_t* name);
    int (__stdcall* registerPluginCallback)(HMODULE module, PluginCallback callback);
};

// The arguments of the latest plug-in call. Every value on the stack is read through a buffer
// of this many UTF-16 units, so a longer value is cut rather than overflowing.
constexpr int kValueBuffer = 1024;

struct Context {
    int stringSize = 0;
    wchar_t* variables = nullptr;
    StackNode** stackTop = nullptr;
    ExtraParameters* extra = nullptr;
};

// Remembers the arguments of the current call for the stack functions below.
void RecordContext(int stringSize, wchar_t* variables, StackNode** stackTop, ExtraParameters* extra);
const Context& CurrentContext();

// 1 when the stack is empty (nothing copied), else 0. `len` counts the terminator; 0 means the
// installer's string size.
int PopString(wchar_t* out, int len);
// Pushes `text`, cut to the installer's string size.
void PushString(const wchar_t* text);
void PushInt(int value);
// Pops a value and reads it as a number (see ParseInt); an empty stack gives 0.
int PopInt();

// Pops through a kValueBuffer buffer; empty text when the stack is empty.
std::wstring PopValue();

// Reads "0x1F"/"0X1f" as hexadecimal, "017" as octal, "-12" as decimal, stopping at the first
// character that does not fit: "12ab" is 12, "0x" is 0, "" is 0, "09" is 0.
int ParseInt(const wchar_t* text);

// Runs the installer function whose address the script pushed (GetFunctionAddress): the
// installer numbers its functions from 1, its code segments from 0. 0 (or less) runs nothing.
void RunInstallerFunction(int address);
// Asks the installer to keep us informed (and loaded) until it unloads its plug-ins.
void RegisterCallback(HMODULE self);

}  // namespace nsis
