// A page engine for the dialog's control that renders nothing and keeps what it was asked to do:
// the addresses opened and the scripts run, in order.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "web/browser_backend.h"

struct EngineRecord {
    std::vector<std::wstring> navigations;
    std::vector<std::wstring> scripts;
    int made = 0;  // engines created
};

// What every engine made since the last Reset() recorded. UI thread only.
EngineRecord& Recorded();
void ResetRecorded();

// Installs the recording engine for new page controls (and removes it on destruction).
class RecordingEngineScope {
  public:
    RecordingEngineScope();
    ~RecordingEngineScope();
};

// How many of the recorded scripts equal `script`.
int ScriptCount(const std::wstring& script);
