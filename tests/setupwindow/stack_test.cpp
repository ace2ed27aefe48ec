// The plug-in's string stack against nodes laid out and allocated the way the installer does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setupwindow/nsis_plugin.h"

namespace {

// An installer stack of `stringSize`-unit nodes, built and freed with GlobalAlloc/GlobalFree.
class InstallerStack {
  public:
    // RecordContext points the plug-in's stack functions at this object's top pointer. The
    // destructor passes nulls, which also leaves later tests no dangling stack.
    explicit InstallerStack(int stringSize) : stringSize_(stringSize) {
        nsis::RecordContext(stringSize, nullptr, &top_, nullptr);
    }
    ~InstallerStack() {
        while (top_) {
            nsis::StackNode* next = top_->next;
            GlobalFree(top_);
            top_ = next;
        }
        nsis::RecordContext(0, nullptr, nullptr, nullptr);
    }
    void Push(const std::wstring& text) {  // as the installer's own Push does
        // GPTR gives zeroed memory: a node header plus stringSize wide units. lstrcpynW copies at
        // most stringSize-1 of them and always ends the text.
        auto* node = (nsis::StackNode*)GlobalAlloc(GPTR, sizeof(nsis::StackNode) + stringSize_ * sizeof(wchar_t));
        lstrcpynW(node->text, text.c_str(), stringSize_);
        node->next = top_;
        top_ = node;
    }
    std::vector<std::wstring> Contents() const {
        std::vector<std::wstring> out;
        for (nsis::StackNode* n = top_; n; n = n->next) out.push_back(n->text);
        return out;
    }

  private:
    int stringSize_;
    nsis::StackNode* top_ = nullptr;
};

TEST(NsisStack, PushAndPopKeepOrderAndText) {
    InstallerStack stack(1024);
    stack.Push(L"below");
    nsis::PushString(L"安装位置 C:\\Program Files");
    nsis::PushInt(-42);
    // The listing starts at the top, so the plug-in's two pushes sit above the installer's own
    // node.
    EXPECT_EQ(stack.Contents(), (std::vector<std::wstring>{L"-42", L"安装位置 C:\\Program Files", L"below"}));
    EXPECT_EQ(nsis::PopInt(), -42);
    EXPECT_EQ(nsis::PopValue(), L"安装位置 C:\\Program Files");
    EXPECT_EQ(nsis::PopValue(), L"below");
    EXPECT_TRUE(stack.Contents().empty());
}

TEST(NsisStack, EmptyStackFailsAndGivesDefaults) {
    InstallerStack stack(1024);
    wchar_t buf[16] = L"untouched";
    // An empty stack makes PopString return 1 and leaves the buffer as it was; PopInt and PopValue
    // fall back to 0 and an empty string.
    EXPECT_EQ(nsis::PopString(buf, 16), 1);
    EXPECT_STREQ(buf, L"untouched");
    EXPECT_EQ(nsis::PopInt(), 0);
    EXPECT_EQ(nsis::PopValue(), L"");
}

TEST(NsisStack, NoStackAtAllIsAnEmptyStack) {
    // A null stack top drops the push, and the next pop fails as on an empty stack.
    nsis::RecordContext(1024, nullptr, nullptr, nullptr);
    nsis::PushString(L"lost");
    wchar_t buf[8];
    EXPECT_EQ(nsis::PopString(buf, 8), 1);
}

TEST(NsisStack, LongValuesAreCutNotOverflowed) {
    // A large-string installer build: values up to 8191 units travel on its stack.
    InstallerStack stack(8192);
    std::wstring longText(5000, L'x');
    longText[0] = L'a';
    stack.Push(longText);
    std::wstring popped = nsis::PopValue();
    // The node holds 5000 units, but PopValue returns only its first 1023.
    EXPECT_EQ(popped.size(), 1023u);
    EXPECT_EQ(popped, longText.substr(0, 1023));

    stack.Push(L"0123456789");
    wchar_t small[5];
    // A 5-unit buffer receives 4 characters and a terminator, and cutting the value short still
    // counts as success (0).
    EXPECT_EQ(nsis::PopString(small, 5), 0);
    EXPECT_STREQ(small, L"0123");
}

TEST(NsisStack, PushCutsToTheInstallersStringSize) {
    InstallerStack stack(16);
    nsis::PushString(std::wstring(40, L'y').c_str());
    // PushString keeps at most string size minus one units: 15 for a string size of 16.
    EXPECT_EQ(stack.Contents().at(0), std::wstring(15, L'y'));
}

// "0x" or "0X" reads hex and a leading 0 reads octal, otherwise decimal; reading stops at the
// first digit that does not fit. "019" gives 1 and "0xfz" gives 15. A leading blank gives 0, and a
// minus sign before "0x" gives 0.
TEST(NsisStack, PopIntReadsTheThreeForms) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"0x1F", 31}, {L"0X1f", 31}, {L"0xfz", 15}, {L"0x", 0},       {L"017", 15},
        {L"019", 1},   {L"0", 0},     {L"-12", -12}, {L"12ab", 12},    {L"", 0},
        {L"abc", 0},   {L" 5", 0},    {L"2147483647", 2147483647},     {L"-0x10", 0},
    };
    for (const Case& c : cases) {
        InstallerStack stack(1024);
        stack.Push(c.text);
        // The case's index is printed as its distance from the start of the table.
        EXPECT_EQ(nsis::PopInt(), c.value) << "case " << (&c - cases);
    }
}

}  // namespace
