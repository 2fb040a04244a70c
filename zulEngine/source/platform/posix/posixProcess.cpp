#include "zulEngine/source/platform/posix/posixProcess.h"

#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/platform/generic/childOutput.h"
#include "zulEngine/source/common/platformApp.h"

extern char** environ;

namespace
{
zulPlatformProcessPosix s_process;

void ClosePipe(int fds[2])
{
    for (int i = 0; i < 2; ++i)
    {
        if (fds[i] >= 0)
            ::close(fds[i]);
        fds[i] = -1;
    }
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a small /proc file whole; empty when it cannot be read.
std::string ReadProcFile(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return text;
}

// The executable name of a process: from its executable link when we may
// read it, else from its first argument, else from the kernel's short name.
std::string ProcessExecutableName(const std::string& pidDir)
{
    char target[4096];
    const ssize_t n = ::readlink((pidDir + "/exe").c_str(), target, sizeof(target) - 1);
    if (n > 0)
    {
        target[n] = 0;
        std::string name = BaseName(target);
        // A replaced executable reads "name (deleted)".
        const char* deleted = " (deleted)";
        if (name.size() > std::strlen(deleted) &&
            name.compare(name.size() - std::strlen(deleted), std::string::npos, deleted) == 0)
            name.resize(name.size() - std::strlen(deleted));
        return name;
    }
    const std::string cmdline = ReadProcFile(pidDir + "/cmdline");
    if (!cmdline.empty())
        return BaseName(cmdline.c_str());
    std::string comm = ReadProcFile(pidDir + "/comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}
} // namespace

zulPlatformProcess* zulPlatform::cProcess = &s_process;

bool zulPlatformProcessPosix::RunChild(const char* const* argv, std::string& output, bool echo, int* exitCode)
{
    output.clear();
    if (exitCode)
        *exitCode = -1;
    if (!argv || !argv[0] || !argv[0][0])
        return false;

    // Both pipes close on exec; the spawn duplicates only the child's ends
    // onto 0, 1 and 2, and closes every other descriptor in the child.
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(inPipe, O_CLOEXEC) != 0)
    {
        ClosePipe(outPipe);
        ClosePipe(inPipe);
        zulPlatform::cApp->Warning(
            "zulPlatformProcessWindows::CreateChildProcess: Failed to create pipe and handle\n");
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);

    // The parent keeps only the reading end of the output; closing the write
    // end of the input gives the child an immediate end of input.
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    if (rc != 0)
    {
        ::close(outPipe[0]);
        return false;
    }

    char piece[4096];
    for (;;)
    {
        const ssize_t got = ::read(outPipe[0], piece, sizeof(piece));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
        {
            if (piece[i] == '\r')
                piece[i] = ' ';
        }
        output.append(piece, static_cast<size_t>(got));
        if (echo)
        {
            std::fwrite(piece, 1, static_cast<size_t>(got), stdout);
            std::fflush(stdout);
        }
    }
    ::close(outPipe[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (exitCode && WIFEXITED(status))
        *exitCode = WEXITSTATUS(status);
    return true;
}

bool zulPlatformProcessPosix::CreateChildProcess(const char* const* argv)
{
    std::string output;
    if (!RunChild(argv, output, true))
        return false;
    zulPlatform::PrintChildOutput(output);
    return true;
}

bool zulPlatformProcessPosix::IsProcessRunning(const char* name)
{
    if (!name || !*name)
        return false;
    // Names are given as on Windows; executables here carry no extension.
    std::string wanted = name;
    const size_t ext = wanted.find(".exe");
    if (ext != std::string::npos && ext + 4 == wanted.size())
        wanted.resize(ext);

    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (struct dirent* entry = ::readdir(proc))
    {
        const char* p = entry->d_name;
        if (*p < '0' || *p > '9' || std::strspn(p, "0123456789") != std::strlen(p))
            continue;
        const std::string pidDir = std::string("/proc/") + p;
        if (ProcessExecutableName(pidDir) == wanted)
        {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

u32 zulPlatformProcessPosix::GetProcessId()
{
    return static_cast<u32>(::getpid());
}

// There is no registry here: every value is "not found".
bool zulPlatform::ReadLocalMachineRegistryString(const char* keyPath, const char* valueName, zulStr& out)
{
    return false;
}

bool zulPlatform::ReadSoftwareRegistryString(const char* vendor, const char* product, const char* valueName,
                                             zulStr& out)
{
    return false;
}

void zulPlatform::KeepFreedMemory()
{
#ifdef __GLIBC__
    // Fixed limits: blocks up to 16 MB come from the heap, and the heap's
    // free top is returned only past 64 MB.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
