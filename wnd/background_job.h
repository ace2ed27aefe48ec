// Work a window hands to a thread of its own, so that the window's thread never waits for it.
//
// The work runs on a worker with a cancel event it should pass to every blocking call (child
// processes, unpacking). When it ends, its result is kept and `message` is posted to the window;
// the window answers the message by calling Take() on its own thread. The window may go first:
// Abandon() (also run by the destructor) makes sure nothing is posted any more, optionally
// signals the cancel event, and never waits for the worker, which ends by itself and drops its
// result. A message posted just before Abandon finds nothing to take. Once the window is gone,
// its thread may give an abandoned worker a bounded wait to tidy up (WaitWorker).
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/handles.h"
#include "base/threads.h"

template <typename Result>
class BackgroundJob {
  public:
    BackgroundJob() = default;
    ~BackgroundJob() { Abandon(true); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts `work` on a worker; when it returns, its result waits for Take() and `message`
    // (wParam `tag`, lParam 0) is posted to `window`. A job still running is abandoned first
    // (and cancelled). False when no thread could be made (then nothing will be posted).
    bool Start(HWND window, UINT message, WPARAM tag, std::function<Result(HANDLE cancel)> work) {
        Abandon(true);
        auto state = std::make_shared<State>();
        state->window = window;
        state->message = message;
        state->tag = tag;
        state->cancel.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!state->cancel) return false;
        state_ = state;
        thread_.Release();
        bool started = thread_.Start([state, work = std::move(work)]() -> DWORD {
            Result result = work(state->cancel.Get());
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->abandoned) return 0;
            state->result = std::move(result);
            PostMessageW(state->window, state->message, state->tag, 0);
            return 0;
        });
        if (!started) state_.reset();
        return started;
    }

    // On the window's thread: the finished work's result, once; nothing while it runs, after it
    // was taken, or once abandoned.
    std::optional<Result> Take() {
        if (!state_) return std::nullopt;
        std::lock_guard<std::mutex> hold(state_->lock);
        if (!state_->result) return std::nullopt;
        std::optional<Result> result = std::move(state_->result);
        state_->abandoned = true;  // done with: the next Take finds nothing
        state_->result.reset();
        return result;
    }

    // Started, and its result not yet taken nor abandoned.
    bool Pending() const {
        if (!state_) return false;
        std::lock_guard<std::mutex> hold(state_->lock);
        return !state_->abandoned;
    }

    // Nothing is posted from now on; with `cancel`, the work's cancel event is set. Never waits.
    void Abandon(bool cancel) {
        if (!state_) return;
        {
            std::lock_guard<std::mutex> hold(state_->lock);
            state_->abandoned = true;
            state_->result.reset();
        }
        if (cancel) SetEvent(state_->cancel.Get());
        state_.reset();
    }

    // Waits up to `ms` for the last worker to end (also an abandoned one); true when it has.
    // Never on a window's thread while the window is there.
    bool WaitWorker(DWORD ms) const { return thread_.Wait(ms); }

  private:
    struct State {
        std::mutex lock;
        HWND window = nullptr;
        UINT message = 0;
        WPARAM tag = 0;
        bool abandoned = false;
        std::optional<Result> result;
        UniqueHandle cancel;
    };
    std::shared_ptr<State> state_;
    WorkerThread thread_;
};
