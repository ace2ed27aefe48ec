// Removing the main program's data folder at uninstall.
#pragma once
#include <windows.h>

#include <string>

// Deletes `folder` with everything in it and returns 0, or the system's error code of the first
// step that failed (what is left stays in place). Entries whose names begin with "." are
// skipped, so a folder holding such a file cannot be removed. Linked folders (junctions,
// symbolic links) are removed as links: what they point to is never touched.
DWORD DeleteFolderWithContents(const std::wstring& folder);
