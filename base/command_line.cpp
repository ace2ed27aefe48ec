#include "base/command_line.h"

namespace cmdline {

// The same walk as the system's own: `quotes` counts the quotes seen since quoting last began
// (0 outside quotes), so that a run of quotes gives one literal quote for every three.
std::vector<std::wstring> SplitArguments(std::wstring_view text) {
    std::vector<std::wstring> args;
    std::wstring arg;
    bool inArg = false;
    int quotes = 0;
    size_t backslashes = 0;
    size_t i = 0;
    while (i < text.size()) {
        wchar_t c = text[i];
        if ((c == L' ' || c == L'\t') && quotes == 0) {
            arg.append(backslashes, L'\\');
            backslashes = 0;
            if (inArg) args.push_back(std::move(arg));
            arg.clear();
            inArg = false;
            ++i;
            continue;
        }
        inArg = true;
        if (c == L'\\') {
            ++backslashes;
            ++i;
            continue;
        }
        if (c == L'"') {
            arg.append(backslashes / 2, L'\\');
            if (backslashes % 2 == 1) {
                arg += L'"';
            } else {
                ++quotes;
            }
            backslashes = 0;
            ++i;
            while (i < text.size() && text[i] == L'"') {
                if (++quotes == 3) {
                    arg += L'"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
            continue;
        }
        arg.append(backslashes, L'\\');
        backslashes = 0;
        arg += c;
        ++i;
    }
    arg.append(backslashes, L'\\');
    if (inArg) args.push_back(std::move(arg));
    return args;
}

}  // namespace cmdline
