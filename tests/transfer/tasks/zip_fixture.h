// Builds zip archives for the tests with minizip's writer; member names are written byte for
// byte, hostile ones included.
#pragma once
#include <string>
#include <vector>

struct ZipMember {
    std::string name;  // as stored: "../x", "C:\\x", "data/" (a folder)
    std::string data;
    bool utf8Name = false;  // sets the archive's "name is UTF-8" flag
};

bool WriteZip(const std::wstring& path, const std::vector<ZipMember>& members, bool compress = true);
