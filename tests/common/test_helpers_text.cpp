// Word splitters, character search and digit parsing of the helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/helpers.h"

namespace {

using Splitter = int (*)(char *, char **, int);

struct SplitCase {
    const char *text;
    int n;
    std::vector<std::string> items;
};

// Splits a copy of the text and checks the items and the null pointer behind them.
void expectSplit(Splitter split, const SplitCase &c)
{
    std::string copy = c.text;
    std::vector<char> text(copy.begin(), copy.end());
    text.push_back('\0');
    std::vector<char *> items((size_t)c.n + 1, reinterpret_cast<char *>(1));
    int count = split(text.data(), items.data(), c.n);
    ASSERT_EQ(count, (int)c.items.size()) << "[" << c.text << "] n=" << c.n;
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(std::string(items[i]), c.items[i]) << "[" << c.text << "] item " << i;
        // Items point into the caller's text.
        EXPECT_TRUE(items[i] >= text.data() && items[i] < text.data() + text.size());
    }
    EXPECT_EQ(items[count], nullptr) << "[" << c.text << "]";
}

TEST(HelpersText, SplitWords)
{
    const SplitCase cases[] = {
        {"  D10  C,0.010 ", 10, {"D10", "C,0.010"}},
        // The last allowed word runs to the end of the text.
        {"  D10  C,0.010 ", 2, {"D10  C,0.010 "}},
        {"a b c", 3, {"a", "b c"}},
        {"a b c", 4, {"a", "b", "c"}},
        {"a\tb\x01"
         "c\x80"
         "d",
         10,
         {"a", "b", "c", "d"}},
        {"", 5, {}},
        {"   \t ", 5, {}},
        {"word", 1, {}},
    };
    for (const SplitCase &c : cases) expectSplit(strSplitWords, c);
}

TEST(HelpersText, SplitQuoted)
{
    const SplitCase cases[] = {
        // A quote counts only at the start of an item.
        {"-cfg:\"a b\" x", 10, {"-cfg:\"a", "b\"", "x"}},
        {"\"a b\"c", 10, {"a b", "c"}},
        {"'it's done' x", 10, {"it's done", "x"}},
        {"\"\"", 10, {""}},
        {"\"open to the end", 10, {"open to the end"}},
        // A single quote without a proper close is an ordinary character.
        {"'abc x", 10, {"'abc", "x"}},
        {"'a'b c", 10, {"'a'b", "c"}},
        {"a\tb  c", 10, {"a\tb", "c"}},
        // The last allowed item keeps the rest, a closing quote turned into a blank.
        {"one \"two three\" four", 3, {"one", "two three  four"}},
        {"a b c", 2, {"a b c"}},
        {"   ", 4, {}},
    };
    for (const SplitCase &c : cases) expectSplit(strSplitQuoted, c);
}

TEST(HelpersText, SplitCommandLine)
{
    const SplitCase cases[] = {
        {"\"\"C:\\p q\\v.exe\"\" -a \"b c\"", 10, {"C:\\p q\\v.exe", "-a", "b c"}},
        // One quote after the path: the last quote of the text closes the outer pair.
        {"\"\"/opt/v q/velto\" -x \"y z\"\"", 10, {"/opt/v q/velto", "-x", "y z"}},
        // No closing quote: one item, nothing further.
        {"\"\"/never closed -a", 10, {"/never closed -a"}},
        {"velto -a \"b c\"", 10, {"velto", "-a", "b c"}},
        {"\"\"p\"\" a b c", 3, {"p", "a b c"}},  // n - 1 items in all
        {"\"\"p\"\" a b c", 4, {"p", "a", "b c"}},
    };
    for (const SplitCase &c : cases) expectSplit(strSplitCommandLine, c);
}

TEST(HelpersText, SplitNulList)
{
    struct Case {
        std::string list;  // NULs included
        int n;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {std::string("/dir\0a.gbr\0b.gbr\0\0", 18), 10, {"/dir", "a.gbr", "b.gbr"}},
        {std::string("/dir\0a.gbr\0b.gbr\0\0", 18), 3, {"/dir", "a.gbr"}},
        // An empty string at the very start followed by a name is an empty item.
        {std::string("\0a.gbr\0\0", 8), 10, {"", "a.gbr"}},
        {std::string("\0\0", 2), 10, {}},
        {std::string("one\0\0", 5), 10, {"one"}},
    };
    for (const Case &c : cases) {
        std::vector<char> text(c.list.begin(), c.list.end());
        text.push_back('\0');
        std::vector<char *> items((size_t)c.n + 1, reinterpret_cast<char *>(1));
        int count = strSplitNulList(text.data(), items.data(), c.n);
        ASSERT_EQ(count, (int)c.items.size());
        for (int i = 0; i < count; i++) EXPECT_EQ(std::string(items[i]), c.items[i]);
        EXPECT_EQ(items[count], nullptr);
    }
}

TEST(HelpersText, FindAnyAndParseDigits)
{
    const char *t = "D10*X5";
    EXPECT_EQ(strFindAny(t, "*X"), t + 3);
    EXPECT_EQ(strFindAny(t, "q"), nullptr);
    char m[] = "abc";
    EXPECT_EQ(strFindAny(m, "c"), m + 2);

    struct {
        const char *text;
        LONG value;
    } digits[] = {
        {"123abc", 123},
        {"abc", 0},
        {"", 0},
        {"-5", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        // Wraps as a 32-bit integer instead of overflowing.
        {"2147483648", (LONG)0x80000000u},
        {"4294967296", 0},
        {"4294967297", 1},
    };
    for (const auto &d : digits) EXPECT_EQ(strParseDigits(d.text), d.value) << d.text;
}

}  // namespace
