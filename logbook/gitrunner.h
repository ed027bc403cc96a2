// The git program, run in a folder: the history and the transport of a
// logbook kept as a repository. Git itself is used so that the user's SSH
// keys, credential helpers and remotes work as for every other repository.
// The calls are in gitrunner_posix.cpp and gitrunner_win32.cpp.
#pragma once

#include <string>
#include <vector>

namespace fennmere {

struct CGitResult {
    int m_nExit = -1;  // -1: git could not be started (m_strErr says why)
    std::string m_strOut;
    std::string m_strErr;
    bool Ok() const { return m_nExit == 0; }
    // The first line git wrote on standard error, or what went wrong.
    std::string Reason() const;
};

// Runs "git -C folder args..." (no shell in between), standard input empty,
// and waits for it.
CGitResult RunGit(const std::string& folder, const std::vector<std::string>& args);

}  // namespace fennmere
