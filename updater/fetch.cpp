/*
 * Runs one download on the calling thread: a message-only STATIC window receives the task's posted
 * notifications, and the loop sleeps on the thread's posted-message queue, turning each
 * notification into progress, a resume offset or the end of the fetch. Two clocks bound the wait,
 * the whole transfer's time and the time since the last new byte, and either one stops the task.
 * The window goes with its scoped handle on every return.
 */
#include "updater/fetch.h"

#include <windows.h>

#include <algorithm>

#include "base/handles.h"
#include "base/strings.h"
#include "net/http_get_task.h"

namespace update {

namespace {

constexpr UINT kNotify = WM_APP + 1;

// Lets ScopedHandle own the notification window and destroy it when FetchToFile returns.
struct WindowTraits {
    using Type = HWND;
    static Type Invalid() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { DestroyWindow(h); }
};

// What a notification means for the wait: nothing yet, or its end.
bool Handle(WPARAM code, LPARAM value, const CHttpGetTask& task, FetchResult& result) {
    switch (code) {
    case CHttpGetTask::kComplete: result.end = FetchEnd::Complete; return true;
    // A resume is not an end: the offset is kept and the wait goes on.
    case CHttpGetTask::kResuming: result.resumedFrom = (int64_t)value; return false;
    case CHttpGetTask::kRequestFailed: result.why = "the request could not be made"; return true;
    case CHttpGetTask::kFileError: result.why = "the part file could not be created"; return true;
    case CHttpGetTask::kHttpError:
        result.status = (int)value;
        result.why = str::FormatA("the server answered HTTP %d", (int)value);
        return true;
    case CHttpGetTask::kTooLarge:
        result.why = str::FormatA("more than the %llu bytes expected came", (unsigned long long)value);
        return true;
    case CHttpGetTask::kRenameFailed: result.why = "the part file could not be renamed"; return true;
    case CHttpGetTask::kStopped: result.why = "stopped"; return true;
    case CHttpGetTask::kIncomplete:
        result.why = str::FormatA("the transfer ended after %lld of %lld bytes; the part file is kept to resume",
                                  (long long)task.GetDownloaded(), (long long)task.GetTotal());
        return true;
    // Codes not listed keep the wait going.
    default: return false;
    }
}

}  // namespace

FetchResult FetchToFile(const std::wstring& url, const std::wstring& folder, const std::wstring& name,
                        const FetchLimits& limits) {
    FetchResult result;
    ScopedHandle<WindowTraits> window(
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr));
    // Comma expression: sets why and returns result, whose end is still Failed.
    if (!window) return result.why = "no notification window", result;
    CHttpGetTask task;
    if (!task.Open(window.Get(), kNotify, L"minizum2")) return result.why = "no internet session", result;
    task.SetMaxBytes(limits.maxBytes);
    task.SetTarget(url, folder, name, true);

    ULONGLONG start = GetTickCount64(), lastByte = start;
    int64_t seen = 0;
    while (true) {
        ULONGLONG now = GetTickCount64();
        if (now - start >= limits.totalMs) return task.Stop(), result.why = "the transfer took too long", result;
        if (now - lastByte >= limits.idleMs) return task.Stop(), result.why = "no data came for too long", result;
        // Sleeps until the nearer deadline; e.g. idle 60000 ms with 45000 ms since the last byte,
        // and total 3600000 ms with 100000 ms gone, waits 15000 ms. The checks above keep both
        // differences positive.
        DWORD wait = (DWORD)std::min<ULONGLONG>(limits.idleMs - (now - lastByte), limits.totalMs - (now - start));
        // Wakes early when a posted message arrives; its result is not needed because the
        // deadlines are checked again at the top.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_POSTMESSAGE);
        MSG msg;
        while (PeekMessageW(&msg, window.Get(), kNotify, kNotify, PM_REMOVE)) {
            if (msg.wParam == CHttpGetTask::kProgress) {
                // Only a larger byte count resets the idle clock; a repeated or smaller count does
                // not.
                if ((int64_t)msg.lParam > seen) lastByte = GetTickCount64();
                seen = (int64_t)msg.lParam;
            } else if (Handle(msg.wParam, msg.lParam, task, result)) {
                return result;
            }
        }
    }
}

}  // namespace update
