// The order of the work that goes to phones: installs, game installs and video pushes run one at
// a time on each phone, in the order they were asked for. Pure bookkeeping of row ids; the
// download controller starts what it says.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

class InstallQueue {
  public:
    enum class Ask {
        StartNow,  // nothing runs on that phone: start it
        Wait,      // queued behind the one that runs
        Already,   // it runs or waits already: nothing to do
    };
    // Asks to run `id` on `phone` ("" for the current phone).
    Ask Add(const std::wstring& id, const std::wstring& phone);
    // `id` ended (its result came). The next id that may start on that phone, if any waits.
    std::optional<std::wstring> Finished(const std::wstring& id);
    // A waiting `id` leaves the queue (its row was deleted); a running one is left to finish.
    void Drop(const std::wstring& id);
    bool Waiting(const std::wstring& id) const;
    bool Running(const std::wstring& id) const;

  private:
    struct Job {
        std::wstring id, phone;
    };
    std::vector<Job> running_;  // one per phone
    std::deque<Job> waiting_;   // in the order asked
};
