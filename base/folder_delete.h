// Deleting a folder with everything in it: the one way the program removes a folder tree (work
// folders of installs, the data folder at uninstall). Only a folder strictly inside a folder the
// program owns is deleted, judged on the canonical paths:
//
//   owned root  C:\dl\game_install_temp
//   C:\dl\game_install_temp\0cc175b9c0f1b6a831c399e269772661   deleted
//   C:\dl\game_install_temp\..\..\zzsentinel                   refused (outside once ".." is resolved)
//   C:\dl\game_install_temp                                      refused (the root itself)
//   D:\elsewhere                                                  refused (not under the root)
//   C:\dl\game_install_temp\x, where x is a junction or a link   refused (never followed)
//
// Inside the target, linked folders (junctions, symbolic links) are removed as links: what they
// point to is never entered. Every refusal leaves a "refused:" line in the log.
#pragma once
#include <string>

namespace folders {

// Names that begin with "." are deleted like any other, or kept (the uninstall clean-up keeps
// them, and the folder holding one then stays).
enum class DotNames { Delete, Keep };

struct DeleteResult {
    enum Outcome { Deleted, Missing, Refused, Failed };
    Outcome outcome = Failed;
    unsigned long error = 0;  // the system's code of the first step that failed (Failed, Missing)
    // True when no folder is left at the target.
    bool Gone() const { return outcome == Deleted || outcome == Missing; }
};

// `path` made absolute: "." and ".." resolved, "/" made "\", short (8.3) names made long where
// the path exists, no trailing "\" (except a drive root's). Empty when it cannot be made.
std::wstring CanonicalPath(const std::wstring& path);

// True when the canonical `target` lies strictly below the canonical `root` (case-blind). Both
// as CanonicalPath gives them; device paths ("\\?\", "\\.\") and stream names (":" past the
// drive) never count as inside.
bool IsStrictlyInside(const std::wstring& target, const std::wstring& root);

// Deletes `folder` with everything in it when it lies strictly inside `ownedRoot` and neither it
// nor any level between the root and it is a link; otherwise refuses and deletes nothing.
DeleteResult DeleteOwnedFolder(const std::wstring& folder, const std::wstring& ownedRoot,
                               DotNames dots = DotNames::Delete);

}  // namespace folders
