// A program's command line read as Windows reads it (the rules of CommandLineToArgvW), so that
// every program of ours sees the same arguments as the shell that started it meant. Pure
// function: no system call.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

// The arguments in the text after the program name (what wWinMain gets):
//   "--open-apk-file" "C:\a b\c.apk"      -> --open-apk-file | C:\a b\c.apk
//   a\\\"b "c d"e  f""g                   -> a\"b | c de | fg
// Blanks and tabs outside double quotes separate arguments. 2n backslashes before a quote give
// n backslashes and the quote opens or closes quoting; 2n+1 give n backslashes and a literal
// quote; backslashes before anything else stay as they are. Inside quotes, a quote doubled
// gives a literal quote (three quotes in a row, counting the one that opened, give one).
std::vector<std::wstring> SplitArguments(std::wstring_view text);

}  // namespace cmdline
