// The package manager's answer to install-create, as the bundle install reads it.
#include <gtest/gtest.h>

#include "linkcore/impl/bundle_install.h"

using zum::linkcore::ParseSessionId;

// The id is the number between the brackets on the Success line, found even after other lines.
// Empty brackets, a non-digit, a number too large for an int such as 1234567890123, an error
// answer or empty text all give -1.
TEST(BundleParsers, SessionNumberOfInstallCreate) {
    struct Case {
        const char* answer;
        int id;
    } cases[] = {
        {"Success: created install session [1234]\n", 1234},
        {"Success: created install session [7]\r\n", 7},
        {"Warning: something\nSuccess: created install session [1001]\n", 1001},
        {"Success: created install session []\n", -1},
        {"Success: created install session [12a]\n", -1},
        {"Success: created install session [1234567890123]\n", -1},
        {"Error: java.lang.SecurityException\n", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSessionId(c.answer), c.id) << c.answer;
}
