// Dynamic libraries: loading the test library by path and by bare name, symbols by ordinal
// and by name, reference counts, stale handles and the error texts.
#include "platform/sys/dynlib.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "platform/sys/process.h"
#include "tests/support/test_support.h"

namespace {

// Drives a small shared library through the Win32-style loader calls and checks the handles,
// symbol addresses, paths, last-error codes and error texts that come back. A test gets an HMODULE
// from LoadLibraryA, looks a symbol up by ordinal or by name, casts it to a function pointer type
// and gives the handle back with FreeLibrary. The reference count behind the handle belongs to the
// process, so a reference left open in one test could upset another that expects the library to be
// gone. SetLastError(0) runs before a call whose code is checked, so that an older code cannot
// pass for the new one.
typedef int (*OrdinalFn)(int, int);
typedef int (*CountFn)();

TEST(Dynlib, LoadByAbsolutePathAndCallByOrdinalAndName)
{
    HMODULE lib = LoadLibraryA(VELTO_TEST_LIB);
    ASSERT_TRUE(lib) << sysDynlibErrorText();
    // MAKEINTRESOURCEA packs the number 1 into the name argument. The address must equal that of
    // velto_testlib_ordinal_1, which is compared further down.
    auto byOrdinal = reinterpret_cast<OrdinalFn>(GetProcAddress(lib, MAKEINTRESOURCEA(1)));
    ASSERT_NE(byOrdinal, nullptr) << sysDynlibErrorText();
    auto count = reinterpret_cast<CountFn>(GetProcAddress(lib, "velto_testlib_calls"));
    ASSERT_NE(count, nullptr);
    // The counter lives in the library and lasts as long as it stays loaded, so the test compares
    // with a count taken beforehand instead of a fixed number.
    int before = count();
    // 7 * 100 + 5 = 705; swapped arguments would show up as 507.
    EXPECT_EQ(byOrdinal(7, 5), 705);
    EXPECT_EQ(count(), before + 1);
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(lib, "velto_testlib_ordinal_1")),
              reinterpret_cast<void *>(byOrdinal));

    char path[1024];
    EXPECT_EQ(GetModuleFileNameA(lib, path, sizeof path), std::string(VELTO_TEST_LIB).size());
    EXPECT_STREQ(path, VELTO_TEST_LIB);
    EXPECT_TRUE(FreeLibrary(lib));
}

TEST(Dynlib, BareNameIsFoundInTheProgramDirectoryWithEitherSuffix)
{
    for (const char *name : {"velto_testlib", "velto_testlib.dll", "velto_testlib.so"}) {
        HMODULE lib = LoadLibraryA(name);
        ASSERT_TRUE(lib) << name << ": " << sysDynlibErrorText();
        std::string path;
        ASSERT_TRUE(sysModuleFilePath(lib, &path));
        EXPECT_EQ(path.substr(path.rfind('/') + 1), "velto_testlib.so");
        // Asking for the handle takes no reference in Win32, so the single FreeLibrary below
        // balances the load.
        EXPECT_TRUE(GetModuleHandleA("velto_testlib.dll") == lib);
        EXPECT_NE(GetProcAddress(lib, MAKEINTRESOURCEA(1)), nullptr);
        EXPECT_TRUE(FreeLibrary(lib));
    }
}

TEST(Dynlib, RelativePathIsTakenFromTheCurrentDirectory)
{
    std::string lib = VELTO_TEST_LIB;
    std::string dir = lib.substr(0, lib.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    // For a library /b/t/velto_testlib.so, dir is /b/t, parent is /b and relative is
    // t/velto_testlib.dll; the + 1 skips the slash.
    std::string relative = dir.substr(parent.size() + 1) + "/velto_testlib.dll";
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(parent.c_str()), 0);
    HMODULE h = LoadLibraryA(relative.c_str());
    HMODULE missing = LoadLibraryA("no_such_dir_hproc/velto_testlib");
    // Go back before the handles are checked: a failing ASSERT returns from the test at once and
    // would leave later tests in the wrong directory.
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_TRUE(h) << sysDynlibErrorText();
    EXPECT_FALSE(missing);
    std::string path;
    ASSERT_TRUE(sysModuleFilePath(h, &path));
    // Dropping the last four characters removes ".dll", so the expected path is absolute and
    // carries the real suffix.
    EXPECT_EQ(path, parent + "/" + relative.substr(0, relative.size() - 4) + ".so");
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(Dynlib, SameLibraryTwiceSharesOneCountedHandle)
{
    HMODULE a = LoadLibraryA(VELTO_TEST_LIB);
    // The bare name leads to the same file as the absolute path, so this load must add a
    // reference, not a second handle.
    HMODULE b = LoadLibraryA("velto_testlib");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_NE(GetProcAddress(b, "velto_testlib_calls"), nullptr);  // one reference left
    EXPECT_TRUE(FreeLibrary(b));
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(b, "velto_testlib_calls"), nullptr);  // stale now
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(b));
    EXPECT_FALSE(GetModuleHandleA("velto_testlib"));

    HMODULE c = LoadLibraryA(VELTO_TEST_LIB);  // the freed slot again, a new handle
    ASSERT_TRUE(c);
    // The value has to differ even for the same library, or an old copy of the handle would come
    // back to life.
    EXPECT_FALSE(c == a);
    EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_TRUE(FreeLibrary(c));
}

TEST(Dynlib, MissingLibrariesAndSymbolsReportCodeAndText)
{
    struct Case {
        const char *name;
        DWORD code;
    } cases[] = {
        {"no_such_library_hproc", ERROR_MOD_NOT_FOUND},
        {"/nonexistent/dir/lib.so", ERROR_MOD_NOT_FOUND},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SetLastError(0);
        EXPECT_FALSE(LoadLibraryA(c.name)) << c.name;
        EXPECT_EQ(GetLastError(), c.code) << c.name;
        EXPECT_STRNE(sysDynlibErrorText(), "") << c.name;
    }

    HMODULE lib = LoadLibraryA(VELTO_TEST_LIB);
    ASSERT_TRUE(lib);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(lib, "no_such_symbol"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_NE(std::string(sysDynlibErrorText()).find("no_such_symbol"), std::string::npos);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(2)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    // The library has no ordinal 2; the text must give the symbol name the number was turned into.
    EXPECT_NE(std::string(sysDynlibErrorText()).find("velto_testlib_ordinal_2"), std::string::npos);
    EXPECT_TRUE(FreeLibrary(lib));
}

TEST(Dynlib, AFileThatIsNoLibraryIsABadFormat)
{
    // The test child is an executable, not a loadable shared object.
    SetLastError(0);
    HMODULE lib = LoadLibraryA(VELTO_TEST_CHILD ".so");
    EXPECT_FALSE(lib);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));  // no such file with the suffix
    // A text file named like a library.
    vtsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string fake = dir.write("fake_lib.so", "not an object file\n");
    SetLastError(0);
    EXPECT_FALSE(LoadLibraryA(fake.c_str()));
    // The file exists this time, so the failure is about its content and gets a different code
    // from a missing file.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_STRNE(sysDynlibErrorText(), "");
}

TEST(Dynlib, TheProgramIsAModuleInstance)
{
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_TRUE(self);
    EXPECT_TRUE(GetModuleHandleA(nullptr) == self);
    EXPECT_TRUE(FreeLibrary(self));  // never unloaded
    EXPECT_TRUE(GetModuleHandleA(nullptr) == self);
    std::string path;
    ASSERT_TRUE(sysModuleFilePath(self, &path));
    char exe[4096];
    // A null handle stands for the program here, so both ways of asking must agree on the path.
    ASSERT_GT(GetModuleFileNameA(HMODULE(), exe, sizeof exe), 0u);
    EXPECT_EQ(path, exe);
    EXPECT_EQ(sysProgramDirectory(), path.substr(0, path.rfind('/')));
    EXPECT_FALSE(sysModuleFilePath(HMODULE(0x7fff0003u), &path));
}

}  // namespace
