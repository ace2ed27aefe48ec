// The program's one way to run code on a thread of its own.
//
// WorkerThread: a started thread whose handle and id its owner keeps; the owner may wait for it
// (always within a bound), ask whether it is the calling thread, or let it go on alone.
// NThread: an object that outlives its thread and runs Run() on it. GeneralThreadBase: a task
// that owns itself, runs once on a thread of its own and by default deletes itself when done.
#pragma once
#include <windows.h>

#include <functional>
#include <mutex>

class WorkerThread {
  public:
    WorkerThread() = default;
    ~WorkerThread();  // lets the thread go on; never waits
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `body` on a new thread (default stack size, running at once); its result is the
    // thread's exit code. The id is known before `body` starts. False when a thread is still
    // held or none could be created.
    bool Start(std::function<DWORD()> body);
    // Waits up to `ms` for the thread to end. True when it ended, or when there is no thread.
    bool Wait(DWORD ms) const;
    // The thread is held and has not ended.
    bool Alive() const { return !Wait(0); }
    // Called on the thread itself.
    bool IsCurrent() const { return id_ != 0 && id_ == GetCurrentThreadId(); }
    // Closes the handle and forgets the id; the thread, if still running, goes on by itself.
    void Release();

    DWORD Id() const { return id_; }
    HANDLE Handle() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

namespace utility {

class NThread {
  public:
    NThread() = default;
    virtual ~NThread();
    virtual int Run() = 0;

    bool Start();
    // Closes the handle; never waits for the thread.
    void Release() { thread_.Release(); }
    DWORD ThreadId() const { return thread_.Id(); }
    HANDLE Handle() const { return thread_.Handle(); }

  private:
    WorkerThread thread_;
};

}  // namespace utility

class GeneralThreadBase {
  public:
    enum State { Created = 0, Running = 1, Finished = 2 };

    GeneralThreadBase() = default;
    virtual ~GeneralThreadBase() = default;
    virtual int Run() = 0;
    virtual bool CanRun() { return true; }
    // Called on the task's thread after Run; the default deletes the task.
    virtual void OnFinished(int result);

    // Starts the task on a new thread. The caller must not touch the task afterwards.
    static bool Start(GeneralThreadBase* task);
    // How many tasks Start has started in this process so far.
    static unsigned long StartedCount();
    // The thread entry: -1024 without running when CanRun is false.
    static DWORD WINAPI ThreadProc(void* task);

    int GetState();
    DWORD ThreadId() const { return threadId_; }

  private:
    void SetState(int state);
    std::mutex lock_;
    int state_ = Created;
    DWORD threadId_ = 0;
};

constexpr int kTaskRefused = -1024;
