// The Win32 bodies of the platform services, observed from outside: files on
// disk under UTF-16 names, child processes and their pipes, registry reads,
// crash reports with a minidump, and the assertion file's backtrace.
#include "zulEngine/source/platform/windows/winHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/tempDir.h"
#include "tests/zulEngine/source/platform/windows/winChild.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/process.h"
#include "zulEngine/source/platform/stackTrace.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/platform/windows/platformAppWindows.h"
#include "zulEngine/source/platform/windows/platformFileWindows.h"
#include "zulEngine/source/platform/windows/processWindows.h"
#include "zulEngine/source/platform/windows/threadsWindows.h"

namespace
{
// Uses the engine's own conversion from UTF-8. A name whose conversion is itself under test
// therefore has to be spelled out as a wide literal.
std::wstring Wide(const std::string& s)
{
    return zulPlatformFileWindows::ToWidePath(s.c_str());
}

// Returns the whole file, zero bytes included, since the string is built from pointer and length.
// An empty file and a failed read both give an empty string.
std::string ReadAll(const std::string& path)
{
    u8* data = nullptr;
    const i64 size = zulPlatform::cFile->ReadFile(path.c_str(), &data);
    std::string out = size > 0 ? std::string((const char*)data, (size_t)size) : std::string();
    // The buffer ReadFile hands out belongs to the caller. If the read failed and data is still
    // null, free does nothing.
    free(data);
    return out;
}
} // namespace

TEST(WindowsFile, NonAsciiNamesRoundTripUnderTheirUtf16Names)
{
    zultest::TempDir dir;
    zulPlatformFile* fs = zulPlatform::cFile;
    // Folder and file names from three scripts; the file path uses '/'.
    const std::string folder = dir.Path() + "/Ünïcødé_目录";
    const std::string file = folder + "/файл_ß.bin";
    ASSERT_TRUE(fs->CreateDirectory(folder.c_str()));
    ASSERT_TRUE(fs->CreateDirectory(folder.c_str())) << "an existing folder counts as made";
    {
        // The inner scope closes the handle, so the size and contents checked afterwards are those
        // of a finished file.
        zulScopedFileHandle out(fs->OpenWrite(file.c_str()));
        ASSERT_TRUE(out);
        // Five letters, a zero byte and five letters make 11; the zero shows that the length
        // counts and not the end of a C string.
        ASSERT_TRUE(out->Write("hello\0world", 11));
    }
    // The name on disk is the UTF-16 form of the UTF-8 name, with backslashes.
    const DWORD attributes = GetFileAttributesW(
        (Wide(dir.Path()) +
         L"\\\u00dcn\u00efc\u00f8d\u00e9_\u76ee\u5f55\\\u0444\u0430\u0439\u043b_\u00df.bin")
            .c_str());
    // The folder and file name were given as UTF-16 escapes, independent of the engine's
    // conversion, so a wrong conversion there would show up here as a missing file.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(fs->Exists(file.c_str()));
    // Exists speaks of files; for a folder it says no, and DirectoryExists has to be asked.
    EXPECT_FALSE(fs->Exists(folder.c_str()));
    EXPECT_TRUE(fs->DirectoryExists(folder.c_str()));
    EXPECT_EQ(fs->GetFileSize(file.c_str()), 11u);
    EXPECT_EQ(ReadAll(file), std::string("hello\0world", 11));

    // Appending keeps what is there.
    {
        zulScopedFileHandle out(fs->OpenWrite(file.c_str(), true));
        ASSERT_TRUE(out);
        // Opened for appending, the position is at the end before the first write, not at 0.
        EXPECT_EQ(out->Tell(), 11);
        ASSERT_TRUE(out->Write("!", 1));
    }
    EXPECT_EQ(ReadAll(file), std::string("hello\0world!", 12));

    // The iterator hands the name back in UTF-8.
    zulPlatformDirectory* d = zulPlatformDirectoryFactoryBase::Create();
    ASSERT_TRUE(d->Open(folder.c_str()));
    std::vector<std::string> names;
    while (zulPlatformDirEntry* e = d->Next())
        names.push_back(e->GetName());
    // After the last entry the position is -1, the same value that Seek accepts as the end.
    EXPECT_EQ(d->Tell(), -1);
    d->Close();
    EXPECT_NE(std::find(names.begin(), names.end(), "файл_ß.bin"), names.end());

    // Read-only, move (never over an existing file), delete.
    EXPECT_TRUE(fs->SetReadOnly(file.c_str(), true));
    EXPECT_TRUE(fs->IsReadOnly(file.c_str()));
    EXPECT_TRUE(fs->GetFileInfo(file.c_str()).isReadOnly);
    // Windows does not delete a read-only file, so the attribute has to go before the Delete
    // further down.
    EXPECT_TRUE(fs->SetReadOnly(file.c_str(), false));
    const std::string moved = folder + "/κίνηση.bin";
    // The destination comes first and the source second, the other way round from MoveFile.
    ASSERT_TRUE(fs->Move(moved.c_str(), file.c_str()));
    EXPECT_FALSE(fs->Exists(file.c_str()));
    dir.Write("other.bin", "x");
    EXPECT_FALSE(fs->Move(dir.File("other.bin").c_str(), moved.c_str()));
    // The file goes before its folder: Windows removes a directory only when it is empty.
    EXPECT_TRUE(fs->Delete(moved.c_str()));
    EXPECT_TRUE(fs->RemoveDirectory(folder.c_str()));
    EXPECT_FALSE(fs->DirectoryExists(folder.c_str()));
}

TEST(WindowsFile, DirectoryIteratorErrorsAndPositions)
{
    zultest::TempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "b");
    // Three ways for Open to fail, told apart by errno: no path at all, an empty path, and a name
    // that does not exist.
    struct Case
    {
        const char* path;
        int error;
    } cases[] = {{nullptr, EFAULT}, {"", ENOTDIR}, {"missing_folder_xyz", ENOENT}};
    for (const Case& c : cases)
    {
        zulPlatformDirectory* d = zulPlatformDirectoryFactoryBase::Create();
        EXPECT_FALSE(d->Open(c.path));
        // errno is read straight after Open, because a later call into the C library may overwrite
        // it.
        EXPECT_EQ(errno, c.error) << (c.path ? c.path : "(null)");
        d->Close();
    }
    zulPlatformDirectory* d = zulPlatformDirectoryFactoryBase::Create();
    EXPECT_FALSE(d->Open(dir.File("a.txt").c_str()));
    EXPECT_EQ(errno, ENOTDIR);
    // The same iterator is used again: the failed Open on a file just before must leave it fit for
    // a real folder.
    ASSERT_TRUE(d->Open(dir.Path().c_str()));
    EXPECT_EQ(d->Tell(), 0);
    int total = 0;
    while (d->Next())
        ++total;
    EXPECT_EQ(total, 4) << "'.', '..' and the two files";
    // Seek takes the positions Tell reports: 2 is the third of the four entries. -1 stands for the
    // end, so Next then gives null, and anything lower, such as -2, is refused with EINVAL.
    d->Seek(2);
    EXPECT_EQ(d->Tell(), 2);
    d->Seek(-2);
    EXPECT_EQ(errno, EINVAL);
    d->Seek(-1);
    EXPECT_EQ(d->Next(), nullptr);
    d->Close();
}

// Starts this program again as its own child, which prints every argument it got between markers,
// so both the quoting of the command line and the pipe are tested in one go.
TEST(WindowsProcess, ArgumentsReachTheChildUnchangedAndItsOutputComesBack)
{
    // Each argument must arrive as one, whatever blanks, quotes and
    // backslashes it holds.
    const std::vector<std::string> args = {
        "plain", "with space", "quote\"inside", "trail\\", "trail space\\", "a\\\\\"b", "", "ünï"};
    const std::string self = wintest::SelfPath();
    // The filter limits the child to the one test that plays the child's part; without it the
    // child would run the whole suite, this test included.
    std::vector<const char*> argv = {self.c_str(), "--gtest_filter=WinChild.Run"};
    // argv holds bare pointers into args and self, so both must stay alive and unchanged until
    // RunChild returns.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // A child inherits the environment, and this variable tells it which part to play. It is
    // removed again before the first ASSERT, which could leave the test early and pass the
    // variable on to later children.
    SetEnvironmentVariableW(L"ZUL_WIN_CHILD", L"args");
    std::string output;
    int exitCode = -1;
    const bool started = zulPlatformProcessWindows::RunChild(argv.data(), output, false, &exitCode);
    SetEnvironmentVariableW(L"ZUL_WIN_CHILD", nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(exitCode, 7);
    std::vector<std::string> got;
    // "<<ARG " is 6 characters long. In "<<ARG plain>>" at position 0 the closing marker is at 11,
    // so 11 - 0 - 6 = 5 characters are taken from position 6: "plain". An empty argument gives
    // length 0 and is still counted.
    for (size_t at = output.find("<<ARG "); at != std::string::npos; at = output.find("<<ARG ", at + 1))
        got.push_back(output.substr(at + 6, output.find(">>", at) - at - 6));
    EXPECT_EQ(got, args);
    EXPECT_EQ(output.find('\r'), std::string::npos) << "carriage returns become blanks";
}

TEST(WindowsProcess, MissingProgramAndProcessLookup)
{
    const char* missing[] = {"zul_no_such_program_here.exe", nullptr};
    std::string output;
    // A program that cannot be started is reported by the return value, with no exit code to look
    // at.
    EXPECT_FALSE(zulPlatformProcessWindows::RunChild(missing, output, false));
    // A list with nothing but its terminator names no program and must be turned down.
    const char* empty[] = {nullptr};
    EXPECT_FALSE(zulPlatform::cProcess->CreateChildProcess(empty));

    EXPECT_EQ(zulPlatform::cProcess->GetProcessId(), (u32)GetCurrentProcessId());
    // This executable, by its name with and without the extension.
    std::string self = wintest::SelfPath();
    // If there were no separator, find_last_of would give npos, and npos + 1 wraps to 0, which
    // keeps the whole name.
    std::string name = self.substr(self.find_last_of("\\/") + 1);
    EXPECT_TRUE(zulPlatform::cProcess->IsProcessRunning(name.c_str()));
    // Cuts the four characters of ".exe".
    EXPECT_TRUE(zulPlatform::cProcess->IsProcessRunning(name.substr(0, name.size() - 4).c_str()));
    EXPECT_FALSE(zulPlatform::cProcess->IsProcessRunning("zul_no_such_process"));
}

TEST(WindowsRegistry, ReadsStringsUnderLocalMachine)
{
    wchar_t windowsDir[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windowsDir, MAX_PATH), 0u);
    // The Windows folder as the system itself reports it, to compare with what the registry says.
    const std::string expected = zulPlatformFileWindows::FromWide(windowsDir);

    zulStr value;
    ASSERT_TRUE(zulPlatform::ReadLocalMachineRegistryString("Software\\Microsoft\\Windows NT\\CurrentVersion",
                                                            "SystemRoot", value));
    // Compared without regard to case, as the registry and the API may spell the same folder
    // differently.
    EXPECT_EQ(_stricmp(value.CStr(), expected.c_str()), 0) << value.CStr();
    zulStr viaVendor;
    // Vendor and product are joined under "Software" to the same key as above; the '/' in the
    // product shows that it is taken as a separator.
    ASSERT_TRUE(zulPlatform::ReadSoftwareRegistryString("Microsoft", "Windows NT/CurrentVersion",
                                                        "SystemRoot", viaVendor));
    EXPECT_TRUE(viaVendor == value);

    zulStr untouched("keep");
    // A failed read must leave the caller's string as it was, so that a default put there
    // beforehand survives.
    EXPECT_FALSE(zulPlatform::ReadLocalMachineRegistryString(
        "Software\\Microsoft\\Windows NT\\CurrentVersion", "ZulNoSuchValue", untouched));
    EXPECT_FALSE(zulPlatform::ReadSoftwareRegistryString("ZulNoVendor", "NoProduct", "Value", untouched));
    EXPECT_TRUE(untouched == "keep");
}

namespace
{
// Filled by CaptureHere and read by the test. They are globals so that the two functions on the
// stack need no parameters.
void* g_frames[16];
int g_count = 0;

// Must not be inlined: the test expects this function to have a stack frame of its own.
__attribute__((noinline)) void CaptureHere()
{
    g_count = zulPlatform::CaptureStack(g_frames, 16, 0);
    // An empty statement the compiler may not drop. It keeps the call before it from being the
    // function's last act; as a tail call it would reuse the frame, and the caller would be
    // missing from the stack.
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void CallCapture()
{
    CaptureHere();
    asm volatile("" ::: "memory");
}

// The function that holds an instruction address, by the unwind tables.
u64 FunctionStart(void* address)
{
    DWORD64 base = 0;
    // The table stores addresses relative to the image, so the image's base is added below. A leaf
    // function without unwind data has no entry and gives 0.
    PRUNTIME_FUNCTION f = RtlLookupFunctionEntry((DWORD64)address, &base, nullptr);
    return f ? base + f->BeginAddress : 0;
}
} // namespace

TEST(WindowsStack, WalkFindsTheCallerAndItsCaller)
{
    CallCapture();
    // CaptureHere, CallCapture and the test body itself make three.
    ASSERT_GE(g_count, 3);
    // A captured frame is an address somewhere inside the function, after the call, so it is first
    // taken back to the function's start before the two are compared.
    EXPECT_EQ(FunctionStart(g_frames[0]), (u64)&CaptureHere);
    EXPECT_EQ(FunctionStart(g_frames[1]), (u64)&CallCapture);
}

TEST(WindowsThreads, SynchronisationObjects)
{
    zulPlatformThread* t = zulPlatform::cThread;
    zulMutexHandle m = t->NewMutex();
    ASSERT_EQ(t->LockMutex(m), 0);
    // A mutex counts its owner's entries. This is the second, so two unlocks are needed further
    // down before another thread could get it.
    EXPECT_EQ(t->LockMutex(m, true), 0) << "the owner may enter again";
    // A thread gets a single pointer, so everything it reads or fills in is gathered here. The -5
    // is none of the lock results this test knows, which shows whether the thread wrote one.
    struct Shared
    {
        zulPlatformThread* t;
        zulMutexHandle m;
        int tryResult;
        std::string description;
    } shared = {t, m, -5, ""};
    zulThreadHandle other = t->CreateThread(
        "try_lock", &shared,
        [](void* p) -> int
        {
            Shared* s = (Shared*)p;
            // The creating thread still holds the mutex, so a plain lock would wait for good while
            // that thread waits in Join; the try returns 1 at once.
            s->tryResult = s->t->LockMutex(s->m, true);
            // The name reaches the system, where debuggers and dumps see it.
            typedef HRESULT(WINAPI * GetDescriptionFn)(HANDLE, PWSTR*);
            // Looked up at run time because older systems do not export the function; linked
            // directly, the program would not start there.
            GetDescriptionFn get = (GetDescriptionFn)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                                           "GetThreadDescription");
            PWSTR text = nullptr;
            if (get && SUCCEEDED(get(GetCurrentThread(), &text)))
            {
                s->description = zulPlatformFileWindows::FromWide(text);
                // The system allocates the text and leaves it to the caller to release with
                // LocalFree.
                LocalFree(text);
            }
            else
                s->description = "try_lock"; // a system without thread names
            return 5;
        },
        0);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(t->SetPriority(other, 2));
    EXPECT_TRUE(t->SetPriority(other, 3)) << "out of range: nothing changes";
    EXPECT_FALSE(t->SetPriority(nullptr, 1));
    int result = 0;
    // Join hands over the thread's return value, and after it the fields of shared can be read
    // without a lock, as nobody else writes them any more.
    t->Join(other, &result);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(shared.tryResult, 1) << "busy for another thread";
    EXPECT_EQ(shared.description, "try_lock");
    t->UnlockMutex(m);
    t->UnlockMutex(m);
    EXPECT_EQ(t->LockMutex(nullptr), -1);

    // The count starts at 0 and may reach 2. Releasing 2 fills it, one more would make 3 and is
    // refused as a whole, two waits bring it back to 0, and the last wait runs out after 10 ms.
    zulSemaphoreHandle s = t->NewSemaphore(0, 2);
    EXPECT_FALSE(t->TryWaitSemaphore(s));
    EXPECT_TRUE(t->ReleaseSemaphore(s, 2));
    EXPECT_FALSE(t->ReleaseSemaphore(s, 1)) << "beyond the maximum";
    EXPECT_TRUE(t->WaitSemaphoreTimed(s, 0));
    EXPECT_TRUE(t->TryWaitSemaphore(s));
    EXPECT_FALSE(t->WaitSemaphoreTimed(s, 10));
    t->DeleteSemaphore(s);

    zulEventHandle autoEvent = t->NewEvent(false);
    zulEventHandle manualEvent = t->NewEvent(true);
    EXPECT_FALSE(t->WaitEvent(autoEvent, 0));
    t->SetEvent(autoEvent);
    t->SetEvent(manualEvent);
    // -1 waits without limit; this returns because the event was set before.
    EXPECT_TRUE(t->WaitEvent(autoEvent, -1));
    EXPECT_FALSE(t->WaitEvent(autoEvent, 0)) << "an auto-reset event lets one wait through";
    // A manual-reset event stays set after a wait, so the second wait succeeds too, until
    // ResetEvent.
    EXPECT_TRUE(t->WaitEvent(manualEvent, 0));
    EXPECT_TRUE(t->WaitEvent(manualEvent, 0));
    t->ResetEvent(manualEvent);
    EXPECT_FALSE(t->WaitEvent(manualEvent, 0));
    t->DeleteEvent(autoEvent);
    t->DeleteEvent(manualEvent);

    zulCondVarHandle cv = t->NewCondVar();
    // Waiting on a condition variable needs the mutex held: the wait gives it up, takes it back
    // before it returns, even on a time-out, and so leaves one unlock to do.
    t->LockMutex(m);
    EXPECT_EQ(t->WaitCondVar(cv, m, 10), 0) << "time-out";
    t->UnlockMutex(m);
    EXPECT_EQ(t->WaitCondVar(nullptr, m, 0), -1);
    EXPECT_EQ(t->SignalCondVar(nullptr), -1);
    // A broadcast with nobody waiting is no error.
    EXPECT_EQ(t->BroadcastCondVar(cv), 0);
    t->DeleteCondVar(cv);
    t->DeleteMutex(m);
}

TEST(WindowsCrash, ChildWritesCrashLogAndMinidumpAndCarriesOn)
{
    zultest::TempDir dir;
    // The report lands next to the executable: run a copy in the temporary folder.
    const std::string exe = dir.File("crashchild.exe");
    ASSERT_TRUE(CopyFileW(Wide(wintest::SelfPath()).c_str(), Wide(exe).c_str(), FALSE));
    const wintest::ChildResult r = wintest::RunSelf("crash", exe);
    ASSERT_TRUE(r.started);
    // The child prints this marker after the crash was reported, and its exit code 0 shows that it
    // then ran on to a normal end.
    EXPECT_EQ(wintest::Between(r.output, "CRASHED"), "1") << r.output;
    EXPECT_EQ(r.exitCode, 0);

    const std::string log = dir.Read("CRASHLOG.TXT");
    // Pieces of the report that do not depend on the machine. Each is searched for on its own, so
    // their order is not tested; the line ends have to be CR LF.
    for (const char* piece :
         {"IMPORTANT!: When submitting a crashlog, DO NOT modify or remove any part of this file.\r\n",
          "crashchild caused an Access Violation Exception (0xc0000005)\r\nin module crashchild.exe",
          "Engine version: 3.9\r\nGame version: 1.2.16\r\n",
          "Access violation at 0000000000000000. The memory could not be written.\r\n", "\r\nContext:\r\n",
          "\r\nBytes at CS:IP:\r\n", "\r\n\r\nBacktrace:\r\n", "\r\nStack:\r\n0x",
          "\r\n===== [end of CRASHLOG.TXT] =====\r\n"})
        EXPECT_NE(log.find(piece), std::string::npos) << "missing: " << piece << "\n" << log.substr(0, 2000);
    // Only the program's entry looks the version query up.
    EXPECT_NE(log.find("\r\nOperating system unknown\r\n"), std::string::npos);
    const std::string dump = dir.Read("crashchild.dmp");
    // The length is checked first, so a missing or empty dump stops the test here.
    ASSERT_GE(dump.size(), 4u);
    // A minidump file begins with this four-letter signature.
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
}

TEST(WindowsCrash, EntryWrapperReportsTheSystemAndEndsWithTheFatalError)
{
    zultest::TempDir dir;
    const std::string exe = dir.File("entrychild.exe");
    ASSERT_TRUE(CopyFileW(Wide(wintest::SelfPath()).c_str(), Wide(exe).c_str(), FALSE));
    // Here the child crashes inside the program's entry wrapper, and unlike the crash test before,
    // it is not meant to carry on.
    const wintest::ChildResult r = wintest::RunSelf("main", exe);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3) << r.output;
    // The child would print this marker if control came back from the wrapper, so it must be
    // missing.
    EXPECT_EQ(r.output.find("<<RETURNED"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Error - Exception caught in main: see CRASHLOG.TXT for info"), std::string::npos)
        << r.output;
    const std::string log = dir.Read("CRASHLOG.TXT");
    EXPECT_NE(log.find("entrychild caused an Access Violation Exception (0xc0000005)"), std::string::npos);
    // The wrapper has looked up the version query, so the report has three numbers where the test
    // before finds "unknown".
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\nOperating system: \\d+\\.\\d+\\.\\d+\r\n")))
        << log.substr(0, 1500);
}

TEST(WindowsAssert, AssertionFileHoldsABacktraceIntoTheProgram)
{
    zultest::TempDir dir;
    // The last argument is the folder the child works in, which is where the assertion file is
    // looked for below.
    const wintest::ChildResult r = wintest::RunSelf("assert", std::string(), dir.Path());
    ASSERT_TRUE(r.started);
    // No window: the box cannot be shown and the process ends with code 3.
    EXPECT_EQ(r.exitCode, 3) << r.output;
    // Between gives an empty string when the marker is missing, so this says that the failed
    // assertion did not return to its caller.
    EXPECT_EQ(wintest::Between(r.output, "RETURNED"), "");

    // Written in text mode: CR LF line ends here.
    std::string text = dir.Read("assert_0000.txt");
    // Taking out the carriage returns lets the searches and the line loop below deal with '\n'
    // alone.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    ASSERT_NE(text.find("Condition: 1 == 2\n"), std::string::npos) << text;
    const size_t trace = text.find("Backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << text;
    unsigned long long begin = 0, end = 0;
    // The child reports the address range of its own image. The parent's would not do, as Windows
    // may load the same program at another address in each process.
    ASSERT_EQ(sscanf(wintest::Between(r.output, "IMAGE").c_str(), "%llx %llx", &begin, &end), 2) << r.output;
    // At least the handler's caller and a few frames below it lie in the program.
    int inImage = 0, lines = 0;
    // "Backtrace:\n" is 11 characters long, so the first address starts there. The step is left to
    // the body, which moves past one line at a time.
    for (size_t at = trace + 11; at < text.size();)
    {
        size_t eol = text.find('\n', at);
        // The last line may lack its line end; it then reaches to the end of the text, and the
        // position after it ends the loop.
        if (eol == std::string::npos)
            eol = text.size();
        const std::string line = text.substr(at, eol - at);
        at = eol + 1;
        if (line.empty())
            continue;
        ++lines;
        // One address a line, as 16 hexadecimal digits for 64 bits.
        EXPECT_EQ(line.size(), 16u) << line;
        const unsigned long long address = strtoull(line.c_str(), nullptr, 16);
        // The end of the range is exclusive. Frames outside it, such as those in system libraries,
        // count as lines only.
        if (address >= begin && address < end)
            ++inImage;
    }
    EXPECT_GE(inImage, 3) << text;
    EXPECT_GE(lines, inImage);
}

TEST(WindowsAffinity, NumaNodeChoice)
{
    zulCvar* node = Cvar_Find("win_numanode");
    ASSERT_NE(node, nullptr);
    // -1 keeps every processor without asking the system.
    Cvar_Set("win_numanode", "-1");
    // Every setting gets a new object, made after the cvar is set, so that the choice for one
    // cannot carry over to the next.
    zulPlatformThreadAffinityWindows skip;
    // All 64 bits set: no processor is left out.
    EXPECT_EQ(skip.GetJobThreadMask(), ~0ull);
    EXPECT_EQ(node->GetInt(), -1);

    // On a machine with one node a node that is not there becomes 0.
    Cvar_Set("win_numanode", "3");
    zulPlatformThreadAffinityWindows affinity;
    const u64 mask = affinity.GetGameThreadMask();
    // A mask of 0 would leave a thread no processor to run on, whatever the machine.
    EXPECT_NE(mask, 0u);
    for (u64 m : {affinity.GetAudioThreadMask(), affinity.GetJobThreadMask(), affinity.GetOtherThreadMask()})
        EXPECT_EQ(m, mask) << "one mask for every role";
    // A full mask is what a machine without a choice of nodes gives, and there the cvar must have
    // been corrected from 3 to 0. With a narrower mask the node depends on the machine and is not
    // checked.
    if (mask == ~0ull)
    {
        EXPECT_EQ(node->GetInt(), 0);
    }
    // Leaves a valid node behind for whatever reads the cvar later in this process.
    Cvar_Set("win_numanode", "0");
}

// The window icon the application loads exists, with the sizes it draws.
TEST(WindowsApp, ProgramIconResourceLoads)
{
    HMODULE module = GetModuleHandleW(nullptr);
    // Looked up as a resource first, so a failure tells a missing icon from one that cannot be
    // loaded.
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(14)), nullptr); // RT_GROUP_ICON
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(102));
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    // GetIconInfo makes two new bitmaps, colour and mask, which the caller has to delete. The icon
    // itself is shared by LoadIcon and must not be destroyed.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap = {};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap), 0);
    // LoadIcon delivers the system's standard icon size, so the width is compared with the metric
    // and not with a fixed number.
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXICON));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

// -stdout with a pipe as standard output: the console writes there; without
// the option it stays off.
TEST(WindowsConsole, StdoutOptionWritesToTheParentsPipe)
{
    wintest::ChildResult r = wintest::RunSelf("console");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(wintest::Between(r.output, "ACTIVE"), "1") << r.output;
    EXPECT_EQ(wintest::Between(r.output, "STDOUT"), "1") << r.output;
    // The text passed through the child's console and the pipe; the markers around it separate it
    // from the test framework's own output.
    EXPECT_EQ(wintest::Between(r.output, "CONSOLE"), "hello") << r.output;

    // The same child without the option: the console reports itself inactive and the text is
    // missing from the pipe.
    r = wintest::RunSelf("noconsole");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(wintest::Between(r.output, "ACTIVE"), "0") << r.output;
    EXPECT_EQ(wintest::Between(r.output, "CONSOLE"), "") << r.output;
}

// Debug output reaches standard output; TerminateProcess ends the process
// at once with code 3, what was printed kept.
TEST(WindowsApp, DebugOutputAndTerminateProcess)
{
    const wintest::ChildResult r = wintest::RunSelf("terminate");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_EQ(wintest::Between(r.output, "DEBUG"), "seen") << r.output;
    // The marker would come from code after the call, so its absence shows that TerminateProcess
    // did not return.
    EXPECT_EQ(r.output.find("<<RETURNED"), std::string::npos) << r.output;
}

TEST(WindowsApp, LocaleNameHasTheShortForm)
{
    const char* name = zulPlatform::cApp->GetLocaleName();
    ASSERT_NE(name, nullptr);
    const size_t length = strlen(name);
    // Two characters for a language alone, such as "en"; five for a language, a separator and a
    // country.
    EXPECT_GE(length, 2u);
    EXPECT_LE(length, 5u);
}

namespace
{
// Counts the keys that pass the hooks installed after this one.
int g_windowsKeys = 0;
int g_otherKeys = 0;

// Counts a press and a release as one event each, so one full stroke adds 2. It must let every
// event go on, or it would itself swallow what the test wants to see passing.
LRESULT CALLBACK CountingHook(int code, WPARAM message, LPARAM data)
{
    // For other codes data need not point to a key, and the hook is to pass them on unread.
    if (code == HC_ACTION)
    {
        const KBDLLHOOKSTRUCT* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        if (key->vkCode == VK_LWIN || key->vkCode == VK_RWIN)
            ++g_windowsKeys;
        else
            ++g_otherKeys;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Lets the test switch between window and full screen by the flag alone, without creating a
// window.
class ScreenModeApp : public zulPlatformAppSDLWindows
{
public:
    void SetWindowed(bool windowed) { m_windowed = windowed; }
};

// A press and a release, then long enough a message pump for the hooks of
// this thread to see them.
void PressAndRelease(WORD key)
{
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    // The release is a copy of the press with one flag added, so both carry the same key.
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
    // Windows calls a low-level hook on the thread that installed it, and only while that thread
    // fetches messages. Ten rounds of 10 ms give it about 100 ms for that; without the pump the
    // counters would stay at 0.
    for (int i = 0; i < 10; ++i)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
}
} // namespace

TEST(WindowsKeyboardHook, WindowsKeysDoNotReachTheSystemInFullScreen)
{
    // Low-level hooks run newest first: the counter sees what ours lets pass.
    HHOOK counter = SetWindowsHookExW(WH_KEYBOARD_LL, &CountingHook, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(counter, nullptr);
    ScreenModeApp app;
    zulPlatformApp* old = zulPlatform::cApp;
    zulPlatform::cApp = &app;
    // Installed after the counter and therefore called before it: a key held back here never
    // reaches the counter. The application has to be in place first, as the hook goes by its
    // screen mode.
    zulPlatform::InstallKeyboardHook();
    struct
    {
        bool windowed;
        WORD key;
        // What the counter should see. 0 means that the stroke was held back, 2 that press and
        // release both got through; F24 shows that full screen holds back the Windows keys and not
        // others.
        int windowsKeys;
        int otherKeys;
    } cases[] = {
        {false, VK_LWIN, 0, 0}, {false, VK_RWIN, 0, 0}, {false, VK_F24, 0, 2},
        {true, VK_LWIN, 2, 0},  {true, VK_RWIN, 2, 0},
    };
    for (const auto& c : cases)
    {
        app.SetWindowed(c.windowed);
        // Both counters start at 0 for each case, since the hook only ever adds to them.
        g_windowsKeys = g_otherKeys = 0;
        PressAndRelease(c.key);
        EXPECT_EQ(g_windowsKeys, c.windowsKeys) << "windowed " << c.windowed << " key " << c.key;
        EXPECT_EQ(g_otherKeys, c.otherKeys) << "windowed " << c.windowed << " key " << c.key;
    }
    // Removed while app is still the engine's application and the counter still listens, so the
    // stroke below shows the effect of the removal.
    zulPlatform::RemoveKeyboardHook();
    // Without our hook every key passes.
    app.SetWindowed(false);
    // Full screen and the left Windows key gave 0 in the first case; the 2 expected now can only
    // come from the missing hook.
    g_windowsKeys = 0;
    PressAndRelease(VK_LWIN);
    EXPECT_EQ(g_windowsKeys, 2);
    UnhookWindowsHookEx(counter);
    // app is local to this test, so the global has to point to the old application again before it
    // goes.
    zulPlatform::cApp = old;
}
