// Where the aapt tests find the corpus that make_corpus.py builds.
#pragma once
#include <string>

inline std::wstring CorpusPath(const std::wstring& file) {
    std::string dir = AAPT_CORPUS_DIR;
    std::wstring path(dir.begin(), dir.end());
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path + L"\\" + file;
}

// Test names for cases named by a corpus file.
struct CorpusName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::wstring w = info.param;
        return std::string(w.begin(), w.end());
    }
};
