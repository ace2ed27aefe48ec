#include "wnd/dialog_template.h"

#include <string.h>

namespace wnd {

namespace {

// Reads the template's 16-bit words; every read is checked against the end.
struct WordReader {
    const BYTE* bytes;
    size_t size;
    size_t at;

    bool Word(WORD* w) {
        if (at + 2 > size) return false;
        memcpy(w, bytes + at, 2);
        at += 2;
        return true;
    }
    bool Skip(size_t n) {
        if (at + n > size) return false;
        at += n;
        return true;
    }
    // A "string or ordinal": 0000 (none), FFFF and a word, or text ending in 0000.
    bool StringOrOrdinal(bool* none) {
        WORD w;
        if (!Word(&w)) return false;
        *none = w == 0;
        if (w == 0) return true;
        if (w == 0xFFFF) return Word(&w);
        while (w != 0) {
            if (!Word(&w)) return false;
        }
        return true;
    }
};

void PutWords(std::vector<BYTE>* out, const BYTE* from, size_t n) { out->insert(out->end(), from, from + n); }

}  // namespace

std::vector<BYTE> TemplateWithClass(const BYTE* bytes, size_t size, const std::wstring& className) {
    WordReader r{bytes, size, 0};
    WORD version = 0, signature = 0;
    if (!r.Word(&version) || !r.Word(&signature)) return {};
    const bool extended = version == 1 && signature == 0xFFFF;
    DWORD style = 0;
    WORD count = 0;
    // DLGTEMPLATE: style exStyle count x y cx cy (18 bytes). DLGTEMPLATEEX: version signature
    // helpId exStyle style count x y cx cy (26 bytes).
    if (extended) {
        if (size < 26) return {};
        memcpy(&style, bytes + 12, 4);
        memcpy(&count, bytes + 16, 2);
        r.at = 26;
    } else {
        if (size < 18) return {};
        memcpy(&style, bytes, 4);
        memcpy(&count, bytes + 8, 2);
        r.at = 18;
    }
    bool none = false;
    if (!r.StringOrOrdinal(&none)) return {};  // the menu
    const size_t classAt = r.at;
    if (!r.StringOrOrdinal(&none) || !none) return {};
    const size_t titleAt = r.at;
    if (!r.StringOrOrdinal(&none)) return {};  // the title: text, never an ordinal in practice
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        if (!r.Skip(extended ? 6 : 2) || !r.StringOrOrdinal(&none)) return {};
    }
    const size_t headerEnd = r.at;
    size_t itemsAt = (headerEnd + 3) & ~size_t(3);
    if (itemsAt >= size) {  // a template with no items may end right after its header
        if (count != 0) return {};
        itemsAt = size;
    }

    std::vector<BYTE> out;
    out.reserve(size + className.size() * 2 + 8);
    PutWords(&out, bytes, classAt);
    for (wchar_t c : className) {
        WORD w = (WORD)c;
        PutWords(&out, (const BYTE*)&w, 2);
    }
    out.push_back(0);
    out.push_back(0);
    PutWords(&out, bytes + titleAt, headerEnd - titleAt);
    while (out.size() % 4) out.push_back(0);
    // The items keep their 4-byte boundaries: both starts are on one.
    PutWords(&out, bytes + itemsAt, size - itemsAt);
    return out;
}

}  // namespace wnd
