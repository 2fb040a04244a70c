/*
 * Runs a function in a forked child and gathers its standard output through a pipe, beside small
 * environment and process-id wrappers.
 */
#include "tests/support/childProcess.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace zultest
{
int RunInChild(const std::function<void()>& fn, std::string* output)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Text still buffered here would be copied by the fork and written again by the child.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        fn();
        fflush(stdout);
        _exit(0);
    }
    // While this end stayed open, the read loop would never reach end of file.
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        text.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = text;
    // A child killed by signal 6 gives 134.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void SetEnv(const char* name, const char* value)
{
    setenv(name, value, 1);
}

int ProcessId()
{
    return (int)getpid();
}
} // namespace zultest
