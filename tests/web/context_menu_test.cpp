// The browser's context menu cut down to the editing commands.
#include <gtest/gtest.h>

#include <vector>

#include "web/html_context_menu.h"

namespace {

// Lists item IDs top to bottom; a separator reads as 0, which is why kSeparator is 0.
std::vector<UINT> Ids(HMENU menu) {
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); i++) ids.push_back(GetMenuItemID(menu, i));
    return ids;
}

const UINT kSeparator = 0;

}  // namespace

// From the cases: separators go, IDs up to and including the last one in 2380..2392 stay, and past
// it only 15, 16, 17, 26 and 31 stay; 2379 and 2393 fall outside that range.
TEST(ContextMenu, KeepsEditingCommandsAndStopsAtTheBrowsersRange) {
    struct Case {
        std::vector<UINT> items;
        std::vector<UINT> kept;
    } cases[] = {
        {{16, 15, 26, kSeparator, 17, kSeparator, 31, 2261, 6042}, {16, 15, 26, 17, 31}},
        {{100, 2380, 200, 15, kSeparator, kSeparator, 16, 300}, {100, 2380, 15, 16}},
        {{2392, 5}, {2392}},
        {{2379, 2393, 31}, {31}},
        {{7, 8, kSeparator}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        HMENU menu = CreatePopupMenu();
        for (UINT id : c.items) AppendMenuW(menu, id == kSeparator ? MF_SEPARATOR : MF_STRING, id, L"item");
        TrimContextMenu(menu);
        EXPECT_EQ(Ids(menu), c.kept);
        DestroyMenu(menu);
    }
}

TEST(ContextMenu, SubmenusAreNotEditingCommands) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 15, L"copy");
    // A submenu entry is dropped even though it has no command ID of its own.
    AppendMenuW(menu, MF_POPUP, (UINT_PTR)CreatePopupMenu(), L"encoding");
    TrimContextMenu(menu);
    EXPECT_EQ(Ids(menu), std::vector<UINT>{15});
    DestroyMenu(menu);
}

// The system's own browser menu: the text-selection menu keeps only editing commands (and
// whatever lies above the browser's protected range).
TEST(ContextMenu, TheSystemsTextSelectionMenuKeepsOnlyEditing) {
    HMODULE lib = LoadLibraryW(L"SHDOCLC.DLL");
    if (!lib) lib = LoadLibraryW(L"ieframe.dll");
    if (!lib) GTEST_SKIP() << "no browser menu library here";
    // Without this menu resource the test is skipped, not failed, and the library is freed first.
    HMENU all = LoadMenuW(lib, MAKEINTRESOURCEW(24641));
    if (!all) {
        FreeLibrary(lib);
        GTEST_SKIP() << "the browser menu library has no context menus";
    }
    const int kTextSelection = 4;
    HMENU menu = GetSubMenu(all, kTextSelection);
    ASSERT_NE(menu, nullptr);
    std::vector<UINT> before = Ids(menu);
    TrimContextMenu(menu);
    std::vector<UINT> after = Ids(menu);
    EXPECT_FALSE(after.empty());
    bool inRangeSeen = false;
    // Walks from the bottom up: until an ID in 2380..2392 is seen, every item must be one of the
    // kept IDs, and anything above that point is not checked.
    for (auto it = after.rbegin(); it != after.rend(); ++it) {
        if (*it >= 2380 && *it <= 2392) inRangeSeen = true;
        if (!inRangeSeen) EXPECT_TRUE(*it == 15 || *it == 16 || *it == 17 || *it == 26 || *it == 31) << *it;
    }
    // The system menu must lose at least one item, so trimming changed something.
    EXPECT_LT(after.size(), before.size());
    DestroyMenu(all);
    FreeLibrary(lib);
}
