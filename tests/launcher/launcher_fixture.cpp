/*
 * Helpers for the launcher tests: registry values, child processes and the recorder program.
 * SavedRegValue snapshots one registry value in its constructor and writes it back, or deletes it,
 * in its destructor, so a test may change that value freely. PlaceRecorder copies
 * launch_recorder.exe to a chosen path. WaitForRecord then polls the "<path>.txt" file that the
 * recorder leaves, taking the command line from its first line and the folder from its second.
 */
#include "tests/launcher/launcher_fixture.h"

#include "base/strings.h"
#include "base/reg_key.h"
#include "tests/support/test_support.h"

namespace launcher_testing {

const wchar_t kOddName[] = L"a&b^c%PATH%(d) e!";

SavedRegValue::SavedRegValue(HKEY root, std::wstring path, std::wstring name)
    : root_(root), path_(std::move(path)), name_(std::move(name)) {
    RegKey key(root_, path_, KEY_READ);
    // With a null buffer, the first query only fills in the type and the byte count. If the key or
    // the value is missing it fails, and existed_ stays false.
    DWORD size = 0;
    if (!key.IsOpen() || RegQueryValueExW(key.Get(), name_.c_str(), nullptr, &type_, nullptr, &size)) return;
    data_.resize(size);
    // existed_ becomes true only when the second query, which reads into the sized buffer,
    // succeeds.
    existed_ = !RegQueryValueExW(key.Get(), name_.c_str(), nullptr, &type_, data_.data(), &size);
}

SavedRegValue::~SavedRegValue() {
    RegKey key(root_, path_, KEY_ALL_ACCESS);
    // A value that was absent at construction is deleted. Otherwise the saved type and raw bytes
    // are written back unchanged.
    if (!existed_) key.DeleteValue(name_);
    else RegSetValueExW(key.Get(), name_.c_str(), 0, type_, data_.data(), (DWORD)data_.size());
}

void SetRegText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    RegKey(root, path, KEY_ALL_ACCESS).WriteString(name, text);
}

void DeleteRegValue(HKEY root, const std::wstring& path, const std::wstring& name) {
    RegKey(root, path, KEY_ALL_ACCESS).DeleteValue(name);
}

bool RegValueExists(HKEY root, const std::wstring& path, const std::wstring& name) {
    RegKey key(root, path, KEY_READ);
    // The null type, data and size pointers make this an existence check only; zero is
    // ERROR_SUCCESS.
    return key.IsOpen() && RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == 0;
}

long RunToEnd(const std::wstring& cmdLine) {
    testing_support::ChildProcess child;
    // -2 means the process could not be started, which keeps it apart from any code that WaitExit
    // returns.
    if (!child.Start(cmdLine)) return -2;
    return child.WaitExit(30000);
}

bool PlaceRecorder(const std::wstring& exePath) {
    // FALSE lets the copy overwrite a file already at exePath.
    return CopyFileW((testing_support::BinFolder() + L"launch_recorder.exe").c_str(), exePath.c_str(), FALSE) != 0;
}

bool WaitForRecord(const std::wstring& exePath, Record* record, DWORD timeoutMs) {
    std::wstring file = exePath + L".txt";
    // The recorder may still be writing when the file appears: wait for both of its lines.
    std::vector<std::wstring> lines;
    bool complete = testing_support::WaitUntil([&] {
        if (!testing_support::FileExists(file)) return false;
        lines = str::Split(str::Utf8ToWide(testing_support::ReadFileText(file)), L'\n');
        return lines.size() >= 2;
    }, timeoutMs);
    // With a null record, only the file's presence counts, even if its second line never arrived.
    if (!record) return testing_support::FileExists(file);
    if (!complete) return false;
    record->cmdLine = lines[0];
    record->folder = lines[1];
    return true;
}

}  // namespace launcher_testing
