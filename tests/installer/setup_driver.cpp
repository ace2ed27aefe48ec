/*
 * Finds the setup child's windows by walking every top-level window, keeping those whose process
 * id is the child's, and searching their descendants either by window text (the pages) or by
 * control id. WaitPage polls that search, Control waits for a page and then for its control, and
 * Click sends BM_CLICK to what Control found, so each call waits on the one before it.
 * DescribeWindows walks the same windows to list them, and ReadLines splits a trace file on CRLF.
 */
#include "tests/installer/setup_driver.h"

namespace setup_driver {

namespace {

// The process to search in, the window text sought, and the result, which is null until a match.
struct Search {
    DWORD pid;
    std::wstring text;
    HWND found = nullptr;
};

BOOL CALLBACK MatchText(HWND hwnd, LPARAM lp) {
    auto* s = (Search*)lp;
    // Only 63 characters are read, so a longer window text is cut before the comparison.
    wchar_t text[64] = L"";
    GetWindowTextW(hwnd, text, 64);
    if (s->text == text) {
        s->found = hwnd;
        // Returning FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK SearchTopLevel(HWND hwnd, LPARAM lp) {
    auto* s = (Search*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid) return TRUE;
    EnumChildWindows(hwnd, MatchText, lp);
    // Goes on to the next top-level window only while nothing has been found.
    return s->found == nullptr;
}

struct IdSearch {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK MatchId(HWND hwnd, LPARAM lp) {
    auto* s = (IdSearch*)lp;
    if (GetDlgCtrlID(hwnd) == s->id) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

namespace {

struct Dump {
    DWORD pid;
    std::string text;
};

BOOL CALLBACK DumpOne(HWND hwnd, LPARAM lp) {
    auto* d = (Dump*)lp;
    wchar_t cls[64] = L"", text[64] = L"";
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, text, 64);
    char line[300];
    // Each window gives one line, cut to 299 bytes by snprintf.
    snprintf(line, sizeof(line), "  %p id=%d class=%ls text=%ls%s\n", (void*)hwnd, GetDlgCtrlID(hwnd), cls, text,
             IsWindowVisible(hwnd) ? " visible" : "");
    d->text += line;
    return TRUE;
}

BOOL CALLBACK DumpTopLevel(HWND hwnd, LPARAM lp) {
    auto* d = (Dump*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != d->pid) return TRUE;
    DumpOne(hwnd, lp);
    EnumChildWindows(hwnd, DumpOne, lp);
    return TRUE;
}

}  // namespace

std::string SetupRun::DescribeWindows() const {
    Dump d{process_.Pid(), process_.Running() ? "running, windows:\n" : "not running\n"};
    EnumWindows(DumpTopLevel, (LPARAM)&d);
    return d.text;
}

bool SetupRun::Start(const std::wstring& program, const std::wstring& args) {
    // The program path is quoted, so a binary folder with spaces still starts the right file.
    return process_.Start(L"\"" + testing_support::BinFolder() + program + L"\" " + args);
}

HWND SetupRun::WaitPage(const std::wstring& page, DWORD timeoutMs) {
    Search s{process_.Pid(), page};
    testing_support::WaitUntil(
        [&] {
            // Cleared on every poll so a window found earlier does not count again.
            s.found = nullptr;
            EnumWindows(SearchTopLevel, (LPARAM)&s);
            // A process that has ended stops the wait early, and the result is then null.
            return s.found != nullptr || !process_.Running();
        },
        timeoutMs);
    return s.found;
}

HWND SetupRun::Control(const std::wstring& page, int id) {
    HWND view = WaitPage(page);
    if (!view) return nullptr;
    IdSearch s{id};
    // The page may still be building its controls.
    testing_support::WaitUntil(
        [&] {
            // found is not cleared between polls, but the wait ends as soon as it is set.
            EnumChildWindows(view, MatchId, (LPARAM)&s);
            return s.found != nullptr || !process_.Running();
        },
        10000);
    return s.found;
}

void SetupRun::Click(const std::wstring& page, int id) {
    HWND control = Control(page, id);
    if (!control) return;
    // Sent, not posted: it returns once the page has handled the press.
    DWORD_PTR result = 0;
    // The result is ignored; a hung page or one slower than 10 seconds returns without a word.
    SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::string text = testing_support::ReadFileText(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // Only CRLF ends a line: "a\r\n\r\nb" gives "a", "" and "b", a lone LF stays inside its
        // line, and a final CRLF adds no empty line.
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Past the end when the last line has no CRLF, which also ends the loop.
        start = end + 2;
    }
    return lines;
}

}  // namespace setup_driver
