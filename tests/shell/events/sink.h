// Points the program's statistics uploads at the loopback sink for the life of the object.
#pragma once
#include <windows.h>

#include "base/folders.h"
#include "shell/settings.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"

static const std::string kState = SERVER_STATE;
static const std::string kRecords = kState + "/requests";

class SinkSetting {
  public:
    SinkSetting() {
        IniSection global = GlobalSettings();
        old_ = global.getString(L"StatServer", L"", &had_);
        global.setString(L"StatServer", testservers::BaseUrl(testservers::Port(kState, "sink")));
    }
    ~SinkSetting() {
        IniSection global = GlobalSettings();
        if (had_)
            global.setString(L"StatServer", old_);
        else
            WritePrivateProfileStringW(global.section().c_str(), L"StatServer", nullptr, global.file().c_str());
    }

  private:
    bool had_ = false;
    std::wstring old_;
};

// The uploads whose body contains `text`, waiting up to `ms` for at least `count` of them.
inline std::vector<testservers::Recorded> Uploads(const std::string& text, size_t count = 1, DWORD ms = 20000) {
    std::vector<testservers::Recorded> found;
    testing_support::WaitUntil([&] {
        found.clear();
        for (auto& r : testservers::Requests(kRecords, "POST "))
            if (r.body.find(text) != std::string::npos) found.push_back(r);
        return found.size() >= count;
    }, ms);
    return found;
}

// The seconds of a body's record line ("...\t1700000000000\n" gives 1700000000).
inline long long BodySeconds(const std::string& body) {
    size_t tab = body.rfind('\t');
    return tab == std::string::npos ? -1 : atoll(body.substr(tab + 1).c_str()) / 1000;
}
