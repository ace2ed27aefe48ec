// Thread bases. NThread: a thread owned by an object that outlives it. GeneralThreadBase: a task
// that owns itself, runs once on a thread of its own and by default deletes itself when done.
#pragma once
#include <windows.h>

namespace utility {

class NThread {
  public:
    NThread() = default;
    virtual ~NThread();
    virtual int Run() = 0;

    bool Start();
    // Closes the handle; never waits for the thread.
    void Release();
    DWORD ThreadId() const { return threadId_; }
    HANDLE Handle() const { return thread_; }

  private:
    static DWORD WINAPI Entry(void* self);
    DWORD threadId_ = 0;
    HANDLE thread_ = nullptr;
};

}  // namespace utility

class GeneralThreadBase {
  public:
    enum State { Created = 0, Running = 1, Finished = 2 };

    GeneralThreadBase();
    virtual ~GeneralThreadBase();
    virtual int Run() = 0;
    virtual bool CanRun() { return true; }
    // Called on the task's thread after Run; the default deletes the task.
    virtual void OnFinished(int result);

    // Starts the task on a new thread. The caller must not touch the task afterwards.
    static bool Start(GeneralThreadBase* task);
    // The thread entry: -1024 without running when CanRun is false.
    static DWORD WINAPI ThreadProc(void* task);

    int GetState();
    DWORD ThreadId() const { return threadId_; }

  private:
    void SetState(int state);
    CRITICAL_SECTION lock_;
    int state_ = Created;
    DWORD threadId_ = 0;
};

constexpr int kTaskRefused = -1024;
