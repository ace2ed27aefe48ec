/*
 * Keeps the context of the latest plug-in call in one global and uses it for the setup program's
 * string stack and callbacks. RecordContext has to run before any stack call; with no stack top
 * recorded, pops return 1 and pushes do nothing. Pop copies the top node's text and frees it, push
 * allocates a node with GlobalAlloc and links it on top, and the integer versions go through text.
 * RunInstallerFunction and RegisterCallback call through the recorded extra parameters when
 * present.
 */
#include "setupwindow/nsis_plugin.h"

#include <cwchar>

namespace nsis {

namespace {

Context g_context;

UINT_PTR NoOpCallback(PluginMessage) { return 0; }

// A size of zero or below falls back to kValueBuffer.
int StringSize() { return g_context.stringSize > 0 ? g_context.stringSize : kValueBuffer; }

}  // namespace

void RecordContext(int stringSize, wchar_t* variables, StackNode** stackTop, ExtraParameters* extra) {
    g_context = Context{stringSize, variables, stackTop, extra};
}

const Context& CurrentContext() { return g_context; }

int PopString(wchar_t* out, int len) {
    StackNode** top = g_context.stackTop;
    if (!top || !*top) return 1;
    StackNode* node = *top;
    // A `len` of 0 means the context's string size; longer text is truncated.
    lstrcpynW(out, node->text, len ? len : StringSize());
    *top = node->next;
    // The node is freed with GlobalFree to match the GlobalAlloc in PushString.
    GlobalFree(node);
    return 0;
}

void PushString(const wchar_t* text) {
    StackNode** top = g_context.stackTop;
    if (!top) return;
    int size = StringSize();
    auto* node = (StackNode*)GlobalAlloc(GPTR, sizeof(StackNode*) + size * sizeof(wchar_t));
    if (!node) return;
    // Null text pushes an empty string; text longer than size - 1 characters is cut.
    lstrcpynW(node->text, text ? text : L"", size);
    node->next = *top;
    *top = node;
}

void PushInt(int value) {
    wchar_t buf[32];
    swprintf(buf, 32, L"%d", value);
    PushString(buf);
}

int PopInt() {
    wchar_t buf[128] = L"";
    // An empty stack reads as 0.
    if (PopString(buf, 128) != 0) return 0;
    return ParseInt(buf);
}

std::wstring PopValue() {
    wchar_t buf[kValueBuffer] = L"";
    if (PopString(buf, kValueBuffer) != 0) return {};
    return buf;
}

int ParseInt(const wchar_t* s) {
    unsigned int value = 0;
    bool negative = false;
    int base = 10;
    // A prefix chooses the base: "0x1A" gives 26, "017" gives 15, "-12" gives -12. The minus sign
    // is only taken without a prefix, and parsing stops at the first character that is not a
    // digit, so "12ab" gives 12.
    if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
        base = 16;
        s += 2;
    } else if (s[0] == L'0') {
        base = 8;
        s += 1;
    } else if (s[0] == L'-') {
        negative = true;
        s += 1;
    }
    for (;; ++s) {
        int digit;
        if (*s >= L'0' && *s <= L'9') digit = *s - L'0';
        else if (base == 16 && *s >= L'a' && *s <= L'f') digit = *s - L'a' + 10;
        else if (base == 16 && *s >= L'A' && *s <= L'F') digit = *s - L'A' + 10;
        else break;
        // Digits valid only in a larger base end the number, as 8 and 9 do in octal.
        if (digit >= base) break;
        value = value * base + digit;  // an overlong number wraps, it never traps
    }
    return negative ? -(int)value : (int)value;
}

void RunInstallerFunction(int address) {
    if (address <= 0 || !g_context.extra || !g_context.extra->executeCodeSegment) return;
    // Addresses are one-based with 0 meaning none, so one is subtracted before the call.
    g_context.extra->executeCodeSegment(address - 1, nullptr);
}

void RegisterCallback(HMODULE self) {
    // The registered callback ignores every message and returns 0.
    if (g_context.extra && g_context.extra->registerPluginCallback)
        g_context.extra->registerPluginCallback(self, NoOpCallback);
}

}  // namespace nsis
