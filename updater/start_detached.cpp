/*
 * Starts a program hidden without waiting for it. The command line is the quoted program path,
 * plus a space and the arguments only when there are any. A NotWaitable start still counts as
 * started.
 */
#include "updater/start_detached.h"

#include <windows.h>

#include "base/process.h"

namespace update {

bool StartDetached(const std::wstring& program, const std::wstring& arguments, bool inheritHandles,
                   unsigned long& error) {
    StartOptions options;
    options.hidden = true;
    options.inheritHandles = inheritHandles;
    ProcessRun run = StartProcess(program, QuoteArgument(program) + (arguments.empty() ? L"" : L" " + arguments), options);
    error = run.error;
    return run.end == RunEnd::Started || run.end == RunEnd::NotWaitable;
}

}  // namespace update
