#include "base/threads.h"

#include "base/handles.h"

namespace utility {

NThread::~NThread() { Release(); }

DWORD WINAPI NThread::Entry(void* self) { return (DWORD) static_cast<NThread*>(self)->Run(); }

bool NThread::Start() {
    thread_ = CreateThread(nullptr, 0, Entry, this, 0, &threadId_);
    return thread_ != nullptr;
}

void NThread::Release() {
    if (thread_) CloseHandle(thread_);
    thread_ = nullptr;
}

}  // namespace utility

GeneralThreadBase::GeneralThreadBase() { InitializeCriticalSection(&lock_); }
GeneralThreadBase::~GeneralThreadBase() { DeleteCriticalSection(&lock_); }

void GeneralThreadBase::OnFinished(int) { delete this; }

void GeneralThreadBase::SetState(int state) {
    CritSecLock hold(lock_);
    state_ = state;
}

int GeneralThreadBase::GetState() {
    CritSecLock hold(lock_);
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

bool GeneralThreadBase::Start(GeneralThreadBase* task) {
    // Created suspended so the id is stored before the task can finish and delete itself.
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, ThreadProc, task, CREATE_SUSPENDED, &id);
    if (!h) return false;
    task->threadId_ = id;
    ResumeThread(h);
    CloseHandle(h);
    return true;
}
