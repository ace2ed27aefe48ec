/*
 * Orders work per phone with two lists of (id, phone) jobs: running, with at most one job per
 * phone, and waiting, in the order asked. Add starts, queues or ignores a job, and Finished moves
 * the oldest waiting job of the freed phone to running. Each started id must reach Finished, or
 * its phone stays busy.
 */
#include "transfer/install_queue.h"

#include <algorithm>

InstallQueue::Ask InstallQueue::Add(const std::wstring& id, const std::wstring& phone) {
    if (Running(id) || Waiting(id)) return Ask::Already;
    // Phones match by exact string, so "" is a phone of its own.
    for (const Job& j : running_)
        if (j.phone == phone) {
            waiting_.push_back(Job{id, phone});
            return Ask::Wait;
        }
    running_.push_back(Job{id, phone});
    return Ask::StartNow;
}

std::optional<std::wstring> InstallQueue::Finished(const std::wstring& id) {
    auto it = std::find_if(running_.begin(), running_.end(), [&](const Job& j) { return j.id == id; });
    if (it == running_.end()) return std::nullopt;
    std::wstring phone = it->phone;
    running_.erase(it);
    // For example: A runs on P, and B then C wait on P. Finished(A) returns B, now running, while
    // C keeps waiting. An unknown id changes nothing and returns nullopt.
    auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& j) { return j.phone == phone; });
    if (next == waiting_.end()) return std::nullopt;
    Job job = *next;
    waiting_.erase(next);
    running_.push_back(job);
    return job.id;
}

void InstallQueue::Drop(const std::wstring& id) {
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const Job& j) { return j.id == id; }),
                   waiting_.end());
}

bool InstallQueue::Waiting(const std::wstring& id) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const Job& j) { return j.id == id; });
}

bool InstallQueue::Running(const std::wstring& id) const {
    return std::any_of(running_.begin(), running_.end(), [&](const Job& j) { return j.id == id; });
}
