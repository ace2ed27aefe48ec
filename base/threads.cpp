#include "base/threads.h"

#include <atomic>
#include <memory>

static DWORD WINAPI RunBody(void* param) {
    std::unique_ptr<std::function<DWORD()>> body(static_cast<std::function<DWORD()>*>(param));
    return (*body)();
}

WorkerThread::~WorkerThread() { Release(); }

bool WorkerThread::Start(std::function<DWORD()> body) {
    if (handle_) return false;
    auto* param = new std::function<DWORD()>(std::move(body));
    // Created suspended so that the handle and id are stored before the body can run (and ask
    // IsCurrent, or end and have its owner released).
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, RunBody, param, CREATE_SUSPENDED, &id);
    if (!h) {
        delete param;
        return false;
    }
    handle_ = h;
    id_ = id;
    ResumeThread(h);
    return true;
}

bool WorkerThread::Wait(DWORD ms) const {
    return !handle_ || WaitForSingleObject(handle_, ms) != WAIT_TIMEOUT;
}

void WorkerThread::Release() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
    id_ = 0;
}

namespace utility {

NThread::~NThread() { Release(); }

bool NThread::Start() {
    return thread_.Start([this] { return (DWORD)Run(); });
}

}  // namespace utility

void GeneralThreadBase::OnFinished(int) { delete this; }

void GeneralThreadBase::SetState(int state) {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = state;
}

int GeneralThreadBase::GetState() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

DWORD WINAPI GeneralThreadBase::ThreadProc(void* param) {
    auto* task = static_cast<GeneralThreadBase*>(param);
    if (!task->CanRun()) return (DWORD)kTaskRefused;
    task->SetState(Running);
    int result = task->Run();
    task->SetState(Finished);
    task->OnFinished(result);  // the task may be gone from here on
    return (DWORD)result;
}

static std::atomic<unsigned long> g_tasksStarted{0};

unsigned long GeneralThreadBase::StartedCount() { return g_tasksStarted; }

bool GeneralThreadBase::Start(GeneralThreadBase* task) {
    // Nobody keeps the handle or waits: the thread is let go at once. The id is stored on the
    // thread before anything else, so it is there before the task can finish and delete itself.
    WorkerThread thread;
    bool started = thread.Start([task] {
        task->threadId_ = GetCurrentThreadId();
        return ThreadProc(task);
    });
    if (started) ++g_tasksStarted;
    return started;
}
