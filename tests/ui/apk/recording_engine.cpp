/*
 * Fake page engine: every RecordingEngine appends the addresses it opens and the scripts it runs
 * to one file-level record shared by all engines, and Make counts each engine it creates. The
 * scope empties that record, installs Make as CHtmlCtrl's factory, and passes nullptr back on
 * destruction.
 */
#include "tests/ui/apk/recording_engine.h"

#include <algorithm>

#include "web/html_ctrl.h"

namespace {

EngineRecord record;

class RecordingEngine : public BrowserBackend {
  public:
    bool Navigate(const std::wstring& url) override {
        record.navigations.push_back(url);
        return true;
    }
    bool RunScript(const std::wstring& script) override {
        record.scripts.push_back(script);
        return true;
    }
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    void Resize(const RECT&) override {}
};

std::unique_ptr<BrowserBackend> Make(HWND, BrowserEvents*) {
    record.made++;
    return std::make_unique<RecordingEngine>();
}

}  // namespace

EngineRecord& Recorded() { return record; }
// Assigning a fresh record empties both lists and sets the count back to 0.
void ResetRecorded() { record = EngineRecord(); }

RecordingEngineScope::RecordingEngineScope() {
    ResetRecorded();
    CHtmlCtrl::SetBackendFactory(Make);
}

RecordingEngineScope::~RecordingEngineScope() { CHtmlCtrl::SetBackendFactory(nullptr); }

int ScriptCount(const std::wstring& script) {
    // Only whole-string matches are counted.
    return (int)std::count(record.scripts.begin(), record.scripts.end(), script);
}
