// Test-side helpers for the loopback servers started by servers.cmake fixtures: ports, host
// paths seen through Wine's Z: drive, the generated body pattern and recorded requests.
#pragma once
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/strings.h"
#include "base/folders.h"
#include "tests/support/test_support.h"

namespace testservers {

// A host path as this Windows program sees it ("/a/b" is "Z:\a\b").
inline std::wstring HostPath(const std::string& unixPath) {
    std::wstring p = L"Z:" + str::Utf8ToWide(unixPath);
    std::replace(p.begin(), p.end(), L'/', L'\\');
    return p;
}

// The port a fixture's server listens on, 0 when it is not running.
inline int Port(const std::string& stateDir, const std::string& name) {
    return atoi(testing_support::ReadFileText(HostPath(stateDir + "/" + name + ".port")).c_str());
}

inline std::wstring BaseUrl(int port) { return L"http://127.0.0.1:" + std::to_wstring(port); }

// Bytes start..end-1 of test_http_server.py's /gen/ pattern.
inline std::string Generated(size_t start, size_t end) {
    std::string out;
    out.reserve(end - start);
    for (size_t i = start; i < end; i++) out += (char)((((uint32_t)i * 2654435761u) >> 13) & 0xFF);
    return out;
}

// One request recorded by test_http_server.py --record.
struct Recorded {
    std::string requestLine;  // "GET /gen/10/a HTTP/1.1"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool Has(const std::string& name) const { return headers.count(name) != 0; }
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// A recorded request file:
//   POST /pulse/data/sink?profile=minizum HTTP/1.1\r\n
//   User-Agent: ZedoZUM2\r\n
//   \r\n
//   <body bytes>
inline Recorded ParseRecorded(const std::string& text) {
    Recorded r;
    size_t headEnd = text.find("\r\n\r\n");
    std::string head = text.substr(0, headEnd);
    r.body = headEnd == std::string::npos ? std::string() : text.substr(headEnd + 4);
    size_t pos = 0;
    bool first = true;
    while (pos <= head.size()) {
        size_t eol = head.find("\r\n", pos);
        std::string line = head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (first) {
            r.requestLine = line;
            first = false;
        } else if (size_t colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            r.headers[name] = str::TrimA(line.substr(colon + 1));
        }
        if (eol == std::string::npos) break;
        pos = eol + 2;
    }
    return r;
}

// The recorded requests whose request line contains `part`, oldest first.
inline std::vector<Recorded> Requests(const std::string& recordDir, const std::string& part) {
    std::vector<Recorded> out;
    auto files = folders::ListEntries(HostPath(recordDir), L"*.req", folders::ListKind::FilesOnly);
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        Recorded r = ParseRecorded(testing_support::ReadFileText(f));
        if (r.requestLine.find(part) != std::string::npos) out.push_back(r);
    }
    return out;
}

}  // namespace testservers
