// Last-error state and texts: errno mapping, per-thread codes, FormatMessageA buffers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sys/error.h"

namespace {

// Checks the last-error layer by calling it directly: errno values become Win32 codes, a code is
// kept for the calling thread, and FormatMessageA turns a code into text. The tests compare the
// returned value with the stored code or with the bytes left in the caller's buffer. A table of
// pairs drives the errno test, and the later ones cover separate threads, the system texts and the
// requests that must be refused.
TEST(Error, ErrnoMapsToWin32Codes)
{
    const struct {
        int err;
        DWORD code;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENOSPC, ERROR_DISK_FULL},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EINVAL, ERROR_INVALID_PARAMETER},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sysErrorFromErrno(c.err), c.code) << strerror(c.err);
        // This form must return the converted code and also store it, which the GetLastError check
        // below confirms.
        EXPECT_EQ(sysSetLastErrorFromErrno(c.err), c.code);
        EXPECT_EQ(GetLastError(), c.code);
    }
}

TEST(Error, LastErrorIsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at 1 so that a new thread's ERROR_SUCCESS, which is 0, can be told from a value that
    // was not written.
    DWORD seen = 1;
    std::thread t([&] {
        seen = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    });
    // The join must come before seen is read; without it the two threads would race on the
    // variable.
    t.join();
    EXPECT_EQ(seen, (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST(Error, FormatMessageGivesSystemTexts)
{
    char buf[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, sizeof buf,
                             nullptr);
    EXPECT_EQ(std::string(buf), "The system cannot find the file specified.\r\n");
    // The returned length leaves out the terminator.
    EXPECT_EQ(n, strlen(buf));
    // Every code used by the file functions has its own text.
    const DWORD codes[] = {ERROR_PATH_NOT_FOUND,    ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
                           ERROR_NOT_ENOUGH_MEMORY, ERROR_FILE_EXISTS,   ERROR_ALREADY_EXISTS,
                           ERROR_NO_MORE_FILES,     ERROR_NEGATIVE_SEEK, ERROR_DIR_NOT_EMPTY,
                           ERROR_MOD_NOT_FOUND,     ERROR_PROC_NOT_FOUND};
    std::string previous;
    for (DWORD code : codes) {
        // More than 2 means there is text in front of the line end, and it keeps text.size() - 2
        // below from wrapping around.
        ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                 buf, sizeof buf, nullptr),
                  2u);
        std::string text = buf;
        EXPECT_EQ(text.find("Unknown"), std::string::npos) << code;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        // Compares with the preceding text, so neighbours in the list must differ.
        EXPECT_NE(text, previous);
        previous = text;
    }
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, buf, sizeof buf, nullptr);
    EXPECT_EQ(std::string(buf), "Unknown error 99999.\r\n");
}

TEST(Error, FormatMessageRefusesSmallBuffersAndOtherSources)
{
    // The text is 44 characters with its line end and needs 45 bytes, so 10 are too few. The 'x'
    // filling makes untouched bytes visible.
    char buf[10];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, sizeof buf,
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');  // nothing written behind the buffer's start
    // A message taken from a caller's string is refused as a bad argument.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, buf, sizeof buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A maximum width drops the line end.
    char wide[128];
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED,
                   0, wide, sizeof wide, nullptr);
    EXPECT_EQ(std::string(wide), "Access is denied.");
}

}  // namespace
