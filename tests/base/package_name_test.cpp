/*
 * Checks pkg::IsValidPackageName against a table of names, first as narrow strings and then
 * widened. The table covers the number of segments, empty segments, the first character of a
 * segment, path and shell characters, non-ASCII bytes and the 255-character limit.
 */
#include "base/package_name.h"

#include <gtest/gtest.h>

#include <string>

TEST(PackageName, AndroidRule) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"com.example.notes", true},
        {"a.b", true},
        {"Com.Example_2.x9", true},
        {"notes", false},                // one segment
        {"", false},
        {"com..x", false},               // empty segment
        {".com.x", false},
        {"com.x.", false},
        {"1com.x", false},               // segment starts with a digit
        {"com._x", false},               // or an underscore
        {"../../../zzsentinel", false},  // traversal
        {"com.x/../y", false},
        {"com\\x.y", false},
        {"com.x;rm -rf", false},
        {"com.x y", false},
        {"com.x\"y", false},
        {"com.\xc3\xa9x", false},        // non-ASCII
        {"con.aux", true},               // reserved device names never become file names
        {"a." + std::string(253, 'b'), true},   // 255 characters
        {"a." + std::string(254, 'b'), false},  // 256
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pkg::IsValidPackageName(c.name), c.valid) << c.name;
        // Widening copies each byte into its own wchar_t, which keeps ASCII names intact.
        std::wstring wide(c.name.begin(), c.name.end());
        // The one name containing byte 0xC3 is skipped here, since widening it byte by byte yields
        // different characters.
        if (c.name.find('\xc3') == std::string::npos) EXPECT_EQ(pkg::IsValidPackageName(wide), c.valid) << c.name;
    }
}
