/*
 * Starts child processes and collects what they print, looks for running processes by name, and
 * reads string values from the machine registry. CreateChildProcess relies on RunChild, which
 * makes two pipes, has BuildCommandLine quote the arguments, starts the child, drains its output
 * until the pipe ends and only then waits for it to exit. The registry readers share one routine
 * that tries the 32-bit and the 64-bit view in turn. Text is UTF-8 for callers and becomes UTF-16
 * only around the Win32 calls.
 */
#include "zulEngine/source/platform/windows/processWindows.h"

#include "zulEngine/source/platform/windows/winHeaders.h"
#include <tlhelp32.h>

#include <cstdio>
#include <vector>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/platform/generic/childOutput.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/windows/platformFileWindows.h"

namespace
{
zulPlatformProcessWindows s_process;

void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote itself, so a
        // run of 1 becomes 3 and a run of 0 becomes 1. Before other characters the run is copied
        // as it stands.
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Backslashes before the closing quote are doubled so they stay literal.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Clearing the handle lets the failure path run over all four pipe ends, whichever were made,
// without closing one twice.
void CloseIf(HANDLE& h)
{
    if (h)
        CloseHandle(h);
    h = nullptr;
}
} // namespace

zulPlatformProcess* zulPlatform::cProcess = &s_process;

// The list ends at its null pointer, and a null argv gives an empty line. An empty argument still
// appears as "", so the arguments after it keep their positions.
std::wstring zulPlatformProcessWindows::BuildCommandLine(const char* const* argv)
{
    std::wstring line;
    for (const char* const* a = argv; a && *a; ++a)
    {
        if (a != argv)
            line += L' ';
        // ToWide rather than ToWidePath, so that forward slashes in arguments such as switches are
        // kept.
        AppendQuoted(line, zulPlatformFileWindows::ToWide(*a));
    }
    return line;
}

bool zulPlatformProcessWindows::RunChild(const char* const* argv, std::string& output, bool echo,
                                         int* exitCode)
{
    // The results are reset first, so a call that fails to start anything leaves empty output and
    // an exit code of -1.
    output.clear();
    if (exitCode)
        *exitCode = -1;
    if (!argv || !argv[0] || !argv[0][0])
        return false;

    // Both ends of each pipe are created inheritable, then the flag is taken off the parent's
    // ends. A child that inherited the writing end of its own input would never see that input
    // end.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0) || !SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0) ||
        !CreatePipe(&inRead, &inWrite, &sa, 0) || !SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0))
    {
        // The handles began as null, so only those that were really created are closed here.
        CloseIf(outRead);
        CloseIf(outWrite);
        CloseIf(inRead);
        CloseIf(inWrite);
        zulPlatform::cApp->Warning(
            "zulPlatformProcessWindows::CreateChildProcess: Failed to create pipe and handle\n");
        return false;
    }

    // The child inherits the two pipe ends and nothing else the process may
    // hold as inheritable.
    HANDLE inherit[2] = {inRead, outWrite};
    SIZE_T listSize = 0;
    // This first call is meant to fail: it only reports in listSize how many bytes the attribute
    // list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    LPPROC_THREAD_ATTRIBUTE_LIST list = (LPPROC_THREAD_ATTRIBUTE_LIST)listBuffer.data();
    bool haveList = listSize > 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                              sizeof(inherit), nullptr, nullptr);

    STARTUPINFOEXW si = {};
    // The cb field tells CreateProcessW which structure it gets. If the handle list could not be
    // built, the plain STARTUPINFO size is used and the child is started without the list.
    si.StartupInfo.cb = haveList ? sizeof(si) : sizeof(si.StartupInfo);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = inRead;
    si.StartupInfo.hStdOutput = outWrite;
    si.StartupInfo.hStdError = outWrite;
    si.lpAttributeList = haveList ? list : nullptr;

    // CreateProcessW may write into the command line, so it needs a modifiable buffer rather than
    // a constant string. The check of argv[0] above ensures the line is not empty.
    std::wstring line = BuildCommandLine(argv);
    PROCESS_INFORMATION pi = {};
    const BOOL started =
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, haveList ? EXTENDED_STARTUPINFO_PRESENT : 0,
                       nullptr, nullptr, &si.StartupInfo, &pi);
    if (haveList)
        DeleteProcThreadAttributeList(list);

    // The parent keeps only the reading end of the output; closing the write
    // end of the input gives the child an immediate end of input.
    CloseIf(outWrite);
    CloseIf(inRead);
    CloseIf(inWrite);
    if (!started)
    {
        CloseIf(outRead);
        return false;
    }
    // Closing the thread handle does not affect the running child; only the process handle is
    // needed later.
    CloseHandle(pi.hThread);

    char piece[4096];
    // The loop ends when ReadFile fails, which happens once all writing ends are closed; that is
    // why the parent had to close its own copy first. Reading comes before waiting because a child
    // blocked on a full pipe would never exit.
    for (;;)
    {
        DWORD got = 0;
        if (!ReadFile(outRead, piece, sizeof(piece), &got, nullptr) || got == 0)
            break;
        for (DWORD i = 0; i < got; ++i)
        {
            // Replacing rather than removing keeps the byte count in got valid: "ab\r\n" becomes
            // "ab \n", still four bytes.
            if (piece[i] == '\r')
                piece[i] = ' ';
        }
        output.append(piece, got);
        if (echo)
        {
            fwrite(piece, 1, got, stdout);
            fflush(stdout);
        }
    }
    CloseIf(outRead);

    // The open process handle keeps the exit code available after the child has ended.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (exitCode && GetExitCodeProcess(pi.hProcess, &code))
        *exitCode = (int)code;
    CloseHandle(pi.hProcess);
    return true;
}

// The output is echoed while the child runs and handed over as a whole afterwards. The result says
// only whether the child could be started; its exit code is not looked at.
bool zulPlatformProcessWindows::CreateChildProcess(const char* const* argv)
{
    std::string output;
    if (!RunChild(argv, output, true))
        return false;
    zulPlatform::PrintChildOutput(output);
    return true;
}

// Compares the name with the executable name of each process in a snapshot, without its folder.
// "tool" is looked up as "tool.exe", and a name that already contains ".exe" is used as given. The
// comparison is exact, including case.
bool zulPlatformProcessWindows::IsProcessRunning(const char* name)
{
    if (!name || !*name)
        return false;
    std::string wanted = name;
    if (wanted.find(".exe") == std::string::npos)
        wanted += ".exe";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        found = zulPlatformFileWindows::FromWide(entry.szExeFile) == wanted;
    CloseHandle(snapshot);
    return found;
}

u32 zulPlatformProcessWindows::GetProcessId()
{
    return (u32)GetCurrentProcessId();
}

// Slashes in the key path may be of either kind, while the value name is passed on unchanged
// because a slash may be part of it. out is written only on success, so a caller's default
// survives a failed read.
bool zulPlatform::ReadLocalMachineRegistryString(const char* keyPath, const char* valueName, zulStr& out)
{
    if (!keyPath || !valueName)
        return false;
    std::string key = keyPath;
    for (char& c : key)
    {
        if (c == '/')
            c = '\\';
    }
    const std::wstring wideKey = zulPlatformFileWindows::ToWide(key.c_str());
    const std::wstring wideValue = zulPlatformFileWindows::ToWide(valueName);
    // The order decides which value wins: one found in the 32-bit view is returned without looking
    // at the 64-bit view.
    const REGSAM views[2] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    for (REGSAM view : views)
    {
        HKEY hkey = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideKey.c_str(), 0, KEY_READ | view, &hkey) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, bytes = 0;
        bool read = false;
        // The first query fetches only type and size. Empty values and types other than strings
        // are passed over, and the next view is tried.
        if (RegQueryValueExW(hkey, wideValue.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
            bytes != 0 && (type == REG_SZ || type == REG_EXPAND_SZ))
        {
            // Room for a terminator the stored value may lack.
            std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
            // The call gets the true data size, not the larger buffer size. With 10 bytes the
            // buffer holds 10 / 2 + 2 = 7 characters, so at least two zeros follow the data.
            DWORD size = bytes;
            if (RegQueryValueExW(hkey, wideValue.c_str(), nullptr, &type, (BYTE*)buffer.data(), &size) ==
                ERROR_SUCCESS)
            {
                // A REG_EXPAND_SZ value is copied as stored, with variables such as %PATH% not
                // expanded.
                out = zulPlatformFileWindows::FromWide(buffer.data()).c_str();
                read = true;
            }
        }
        RegCloseKey(hkey);
        if (read)
            return true;
    }
    return false;
}

// vendor and product are checked here because a null pointer must not reach std::string; valueName
// is checked by the function called.
bool zulPlatform::ReadSoftwareRegistryString(const char* vendor, const char* product, const char* valueName,
                                             zulStr& out)
{
    if (!vendor || !product)
        return false;
    std::string key = std::string("Software/") + vendor + "/" + product;
    return ReadLocalMachineRegistryString(key.c_str(), valueName, out);
}

// The Windows heap keeps freed blocks for reuse by itself.
void zulPlatform::KeepFreedMemory() {}
