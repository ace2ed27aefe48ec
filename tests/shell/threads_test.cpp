/*
 * Exercises the thread wrappers from base/threads.h: WorkerThread running a lambda, NThread
 * running an overridden Run, and GeneralThreadBase tasks whose ThreadProc runs, reports and in one
 * case deletes them. The tasks write into a TaskLog the test owns, so what happened stays readable
 * after a task has deleted itself. KeptTask overrides OnFinished, and the test that uses it lets
 * ThreadProc finish on a stack object, so ThreadProc can be called directly on this thread and its
 * states checked without a second thread.
 */
#include <gtest/gtest.h>

#include "base/threads.h"
#include "tests/support/test_support.h"

using testing_support::WaitUntil;

namespace {

class Counter : public utility::NThread {
  public:
    // Each run adds one, so the first run returns 7, which the NThread test reads back as the
    // thread's exit code.
    int Run() override { return ++runs * 7; }
    volatile LONG runs = 0;
};

// A task that records what happened to it in a block the test owns.
struct TaskLog {
    // The fields are volatile LONG and set with InterlockedExchange because the task's own thread
    // writes them while the test thread polls them.
    volatile LONG ran = 0;
    volatile LONG destroyed = 0;
    volatile LONG finishedWith = 0;
};

class LoggingTask : public GeneralThreadBase {
  public:
    LoggingTask(TaskLog* log, bool canRun, int result) : log_(log), canRun_(canRun), result_(result) {}
    ~LoggingTask() override { InterlockedExchange(&log_->destroyed, 1); }
    int Run() override {
        // Captured inside Run so the test can see the state the procedure had set before calling
        // Run.
        stateDuringRun = GetState();
        InterlockedExchange(&log_->ran, 1);
        return result_;
    }
    // Returning false makes ThreadProc skip Run, as RefusedTaskEndsWithMinus1024AndStays shows.
    bool CanRun() override { return canRun_; }
    int stateDuringRun = -1;

  private:
    TaskLog* log_;
    bool canRun_;
    int result_;
};

class KeptTask : public LoggingTask {
  public:
    using LoggingTask::LoggingTask;
    void OnFinished(int result) override { finishedWith = result; }  // keeps itself alive
    int finishedWith = 0;
};

}  // namespace

// The body may ask whether it runs on its own thread from its first line: the id is stored before
// it starts. A second start while a thread is held is refused.
TEST(WorkerThread, KnowsItsThreadFromTheFirstLineAndWaitsWithinABound) {
    WorkerThread t;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volatile LONG sawItself = -1;
    ASSERT_TRUE(t.Start([&] {
        // Stored as 1 or 0; the start value -1 tells a body that never ran apart from a failed
        // check.
        sawItself = t.IsCurrent() && t.Id() == GetCurrentThreadId();
        WaitForSingleObject(go, 30000);
        return (DWORD)5;
    }));
    EXPECT_FALSE(t.IsCurrent());
    // Refused because the first thread is still held at the event.
    EXPECT_FALSE(t.Start([] { return (DWORD)0; }));
    EXPECT_FALSE(t.Wait(0));  // held at the event
    SetEvent(go);
    ASSERT_TRUE(t.Wait(30000));
    EXPECT_EQ(sawItself, 1);
    DWORD code = 0;
    GetExitCodeThread(t.Handle(), &code);
    EXPECT_EQ(code, 5u);
    // The exit code is read before Release, which drops the handle it needs.
    t.Release();
    EXPECT_TRUE(t.Wait(0));  // nothing held
    CloseHandle(go);
}

TEST(NThread, RunsAndKeepsItsExitCode) {
    Counter t;
    ASSERT_TRUE(t.Start());
    ASSERT_NE(t.Handle(), nullptr);
    EXPECT_NE(t.ThreadId(), 0u);
    ASSERT_EQ(WaitForSingleObject(t.Handle(), 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t.Handle(), &code);
    EXPECT_EQ(code, 7u);
    t.Release();
    EXPECT_EQ(t.Handle(), nullptr);
    t.Release();  // twice is harmless
}

TEST(GeneralThreadBase, RunsOnceThenDestroysItself) {
    TaskLog log;
    ASSERT_TRUE(GeneralThreadBase::Start(new LoggingTask(&log, true, 3)));
    // The task deletes itself after Run; the log outlives it, so the destroyed flag is what the
    // test polls.
    EXPECT_TRUE(WaitUntil([&] { return log.destroyed == 1; }, 5000));
    EXPECT_EQ(log.ran, 1);
}

TEST(GeneralThreadBase, ProcedureReportsStatesAndResult) {
    TaskLog log;
    KeptTask task(&log, true, 42);
    EXPECT_EQ(task.GetState(), GeneralThreadBase::Created);
    // Called directly on this thread, so the states and the result can be checked without waiting.
    DWORD code = GeneralThreadBase::ThreadProc(&task);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(task.stateDuringRun, GeneralThreadBase::Running);
    EXPECT_EQ(task.GetState(), GeneralThreadBase::Finished);
    EXPECT_EQ(task.finishedWith, 42);
}

TEST(GeneralThreadBase, RefusedTaskEndsWithMinus1024AndStays) {
    TaskLog log;
    auto* task = new LoggingTask(&log, false, 1);
    DWORD id = 0;
    // Started with plain CreateThread rather than Start so the handle is at hand for reading the
    // exit code.
    HANDLE h = CreateThread(nullptr, 0, GeneralThreadBase::ThreadProc, task, 0, &id);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    CloseHandle(h);
    EXPECT_EQ((int)code, -1024);
    EXPECT_EQ(log.ran, 0);
    EXPECT_EQ(log.destroyed, 0);
    EXPECT_EQ(task->GetState(), GeneralThreadBase::Created);
    // A refused task is neither run nor deleted, so the test frees it itself.
    delete task;
}
