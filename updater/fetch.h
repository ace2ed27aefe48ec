// One download with the resumable download task, waited for on the calling thread: the task
// posts its steps to a message-only window of this thread, which this loop reads.
#pragma once
#include <cstdint>
#include <string>

namespace update {

struct FetchLimits {
    unsigned long idleMs = 60000;     // longest time without a byte before giving up (the part file stays)
    unsigned long totalMs = 3600000;  // longest time for the whole transfer
    uint64_t maxBytes = 0;            // a larger answer fails and nothing of it is kept; 0: no limit
};

enum class FetchEnd { Complete, Failed };
struct FetchResult {
    FetchEnd end = FetchEnd::Failed;
    std::string why;        // for the log when it failed
    int64_t resumedFrom = -1;  // bytes already in the part file when it resumed, or -1
    int status = 0;            // the HTTP status that failed it, or 0
};

// Downloads `url` (http or https) into "<folder><name>" (".part" until complete; an earlier part
// file is resumed). Only a 200 answer, or 206 to a resumed request, is saved.
FetchResult FetchToFile(const std::wstring& url, const std::wstring& folder, const std::wstring& name,
                        const FetchLimits& limits);

}  // namespace update
