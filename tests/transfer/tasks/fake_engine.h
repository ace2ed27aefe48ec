// Control of the engine double (a linkcore.dll of the tests' own, beside the task tests): it
// answers from a script and logs every call, one line each, in order.
#pragma once
#include <string>

#ifdef FAKE_ENGINE_BUILD
#define FAKE_ENGINE_API extern "C" __declspec(dllexport)
#else
#define FAKE_ENGINE_API extern "C" __declspec(dllimport)
#endif

// Forgets the log and the script.
FAKE_ENGINE_API void FakeEngineReset();
// Answers of the next Install calls, in order, separated by "|": "1:Success", "0:Failure [X]",
// "0:" (no text). Past the list every install answers "1:Success".
FAKE_ENGINE_API void FakeEngineSetInstallAnswers(const char* answers);
// The answer to "shell:getprop ro.build.version.sdk"; null answers nothing.
FAKE_ENGINE_API void FakeEngineSetSdk(const char* answer);
// PushFile's result for pushes to `remote` (0 for every other path).
FAKE_ENGINE_API void FakeEngineSetPushResult(const char* remote, int result);
// The phone's answer to the media scan request (default "Broadcast completed: result=0").
FAKE_ENGINE_API void FakeEngineSetScanAnswer(const char* answer);
// Copies the log ("install ...\n", "push ...\n", ...) into `buffer`; returns its full length.
FAKE_ENGINE_API int FakeEngineLog(char* buffer, int size);

// The whole log.
inline std::string EngineLog() {
    std::string log(FakeEngineLog(nullptr, 0) + 1, '\0');
    FakeEngineLog(&log[0], (int)log.size());
    log.resize(log.size() - 1);
    return log;
}
