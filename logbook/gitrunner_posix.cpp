/*
 * Runs git as a child process on POSIX systems. Its standard input comes from /dev/null, and its
 * standard output and standard error go into two pipes. Both pipes are read together through poll,
 * so git cannot block on one full pipe while the other is being read. Once both pipes are closed,
 * the process is waited for and its exit status is recorded.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gitrunner.h"

extern char** environ;

namespace fennmere {

CGitResult RunGit(const std::string& folder, const std::vector<std::string>& args)
{
    CGitResult result;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // With O_CLOEXEC, the child gets these pipes only through the dup2 actions below. When the
    // second pipe fails, every end that did open is closed.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        result.m_strErr = std::string("cannot run git: ") + std::strerror(errno);
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
        return result;
    }
    std::vector<std::string> words{"git", "-C", folder};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers into words, which stays alive until the spawn has copied them.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // The "p" in posix_spawnp searches PATH for git, and the child gets this process's
    // environment.
    const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.m_strErr = std::string("cannot run git: ") + std::strerror(spawned) + " (is git installed?)";
        return result;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.m_strOut, &result.m_strErr};
    int open = 2;
    while (open > 0) {
        // No timeout; a poll interrupted by a signal is simply tried again.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            // A hung-up pipe also sets revents, and its read returns 0, which closes it and lowers
            // open.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus its number: SIGKILL (9) gives 137.
    result.m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

}  // namespace fennmere
