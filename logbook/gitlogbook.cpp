/*
 * Keeps the logbook folder as a git repository and shares it with a remote, running the git
 * program for every step. Init makes the repository and optionally adds and fetches the remote. It
 * gives entries without a clone tag this clone's tag, so they cannot collide with the remote's,
 * and commits every entry together with a .gitattributes. CommitEntry commits single entries as
 * they are written, and Sync first commits any entry left uncommitted, then fetches, rebases onto
 * the remote branch and pushes, trying again when another clone pushed first. One mutex keeps this
 * program's tag making and commits one after another.
 */
#include "gitlogbook.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "gitrunner.h"
#include "privatefile.h"

namespace fennmere {

namespace fs = std::filesystem;

namespace {

// The branch Init creates and Sync pushes to, on this remote name.
constexpr const char* kBranch = "main";
constexpr const char* kRemote = "origin";
// Entries are kept byte for byte, whatever the user's line-end settings.
constexpr std::string_view kAttributes = "* -text\n";

// An unset variable reads as an empty string.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The identity of a commit: FENNMERE_OPERATOR names the author when set;
// otherwise the user's git identity, else the login name.
std::vector<std::string> Identity(const std::string& folder)
{
    // FENNMERE_OPERATOR wins even over a configured user.name. Without it, a configured user.name
    // is left alone, and only when git has none does the chain USER, USERNAME and then the fixed
    // name apply.
    std::string name = Environment("FENNMERE_OPERATOR");
    std::vector<std::string> args;
    if (name.empty() && RunGit(folder, {"config", "user.name"}).m_strOut.empty()) {
        name = Environment("USER");
        if (name.empty()) name = Environment("USERNAME");
        if (name.empty()) name = "FennmereSetup";
    }
    if (!name.empty()) args = {"-c", "user.name=" + name};
    // With no user.email configured, an empty one is passed on the command line.
    if (RunGit(folder, {"config", "user.email"}).m_strOut.empty()) args.insert(args.end(), {"-c", "user.email="});
    return args;
}

CGitResult Git(const std::string& folder, std::vector<std::string> args, bool asUser = false)
{
    if (asUser) {
        // Put before the subcommand, because git takes "-c" options only ahead of it.
        std::vector<std::string> identity = Identity(folder);
        args.insert(args.begin(), identity.begin(), identity.end());
    }
    return RunGit(folder, args);
}

std::string TagFile(const std::string& folder)
{
    // Under .git, so the tag is never committed and each clone keeps its own.
    return (fs::path(folder) / ".git" / "fennmere-clone").string();
}

// Every entry file in the logbook, relative to it.
std::vector<std::string> EntryPaths(const std::string& folder, bool plainOnly = false)
{
    // Looks one level down only: each real folder other than .git is a logger's, and each file in
    // it whose name parses is an entry; plainOnly keeps only those without a clone tag.
    std::vector<std::string> paths;
    std::error_code failed;
    for (fs::directory_iterator logger(folder, failed), end; !failed && logger != end; logger.increment(failed)) {
        if (logger->path().filename() == ".git" || !IsRealFolder(logger->path().string())) continue;
        std::error_code inner;
        for (fs::directory_iterator it(logger->path(), inner), stop; !inner && it != stop; it.increment(inner)) {
            CLogbookEntry entry;
            if (!ParseEntryName(it->path().filename().string(), entry)) continue;
            if (plainOnly && !entry.m_strClone.empty()) continue;
            paths.push_back(logger->path().filename().string() + "/" + it->path().filename().string());
        }
    }
    return paths;
}

// Adds paths (a batch at a time: command lines have limits) and commits them.
std::string CommitPaths(const std::string& folder, const std::vector<std::string>& paths, const std::string& message)
{
    // Batches of 200: for example, 450 paths give three adds of 200, 200 and 50.
    for (std::size_t i = 0; i < paths.size(); i += 200) {
        std::vector<std::string> args{"add", "--"};
        args.insert(args.end(), paths.begin() + static_cast<std::ptrdiff_t>(i),
                    paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), i + 200)));
        if (CGitResult added = Git(folder, args); !added.Ok()) return added.Reason();
    }
    // "diff --cached --quiet" exits 0 when the index matches HEAD; then there is nothing to
    // commit, and the empty string means success.
    if (Git(folder, {"diff", "--cached", "--quiet"}).Ok()) return {};  // nothing new
    // --no-verify skips the repository's commit hooks, and asUser adds the identity.
    CGitResult committed = Git(folder, {"commit", "-q", "--no-verify", "-m", message}, true);
    return committed.Ok() ? std::string() : committed.Reason();
}

// Entries written while a commit failed (git missing, no identity, ...).
std::string CommitLeftOver(const std::string& folder)
{
    // Untracked files, separated by NUL so that names come through without git's quoting.
    CGitResult others = Git(folder, {"ls-files", "--others", "-z"});
    if (!others.Ok()) return others.Reason();
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < others.m_strOut.size();) {
        // For the last name, which has no NUL after it, end is npos: substr takes the rest and
        // start jumps to the end.
        const std::size_t end = others.m_strOut.find('\0', start);
        const std::string path = others.m_strOut.substr(start, end - start);
        start = end == std::string::npos ? others.m_strOut.size() : end + 1;
        CLogbookEntry entry;
        // Only files inside a folder whose names parse as entries, so stray files at the top are
        // never committed here.
        if (path.find('/') != std::string::npos && ParseEntryName(fs::path(path).filename().string(), entry))
            paths.push_back(path);
    }
    if (paths.empty()) return {};
    return CommitPaths(folder, paths, "logbook: " + std::to_string(paths.size()) + " entries not committed before");
}

bool HasRemoteBranch(const std::string& folder)
{
    // True only once a fetch has brought the remote branch in.
    return Git(folder, {"rev-parse", "-q", "--verify", std::string("refs/remotes/") + kRemote + "/" + kBranch}).Ok();
}

CFileResult Fail(std::string error)
{
    CFileResult result;
    result.m_bOk = false;
    result.m_strError = std::move(error);
    return result;
}

}  // namespace

std::string CGitResult::Reason() const
{
    // Standard error is preferred, cut to its first line; with nothing written, an exit of 128
    // gives "git ended with status 128".
    std::string text = m_strErr.empty() ? m_strOut : m_strErr;
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    if (text.empty()) text = "git ended with status " + std::to_string(m_nExit);
    return text;
}

// Commits of one program one after another; another program's commit holds
// git's index lock for a moment, and is waited for.
static std::mutex g_commits;

std::string CloneTag(const std::string& folder)
{
    // The same mutex as CommitEntry, and std::mutex is not recursive, so neither function may be
    // called while the other holds it.
    const std::lock_guard<std::mutex> lock(g_commits);
    std::string tag;
    // A stored tag is reused only when its first line passes IsCloneTag; otherwise a new one
    // replaces it.
    if (std::ifstream in(TagFile(folder)); in && std::getline(in, tag) && IsCloneTag(tag)) return tag;
    // A new one, taken by no entry here (another clone's).
    std::set<std::string> taken;
    // Tags already in entry names come from other clones, and the new tag must differ from all of
    // them; an untagged entry only adds an empty string.
    for (const std::string& path : EntryPaths(folder)) {
        CLogbookEntry entry;
        if (ParseEntryName(fs::path(path).filename().string(), entry)) taken.insert(entry.m_strClone);
    }
    std::random_device random;
    do {
        char text[16];
        // One random unsigned value as eight hex digits, zero padded; 0x1f gives "0000001f".
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
        tag = text;
    } while (taken.count(tag) != 0);
    std::ofstream(TagFile(folder)) << tag << "\n";
    return tag;
}

std::string CommitEntry(const std::string& folder, const std::string& path, const std::string& message)
{
    const std::lock_guard<std::mutex> lock(g_commits);
    std::string reason;
    // Retries only when git's error mentions index.lock. The wait grows from 20 ms by 10 ms per
    // attempt up to 100 ms, so the 100 attempts wait about 9.6 s in total; any other error stops
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        CGitResult step = Git(folder, {"add", "--", path});
        // The "-- path" limits the commit to this entry, leaving anything else staged out of it.
        if (step.Ok()) step = Git(folder, {"commit", "-q", "--no-verify", "-m", message, "--", path}, true);
        if (step.Ok()) return {};
        reason = step.Reason();
        if (step.m_strErr.find("index.lock") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * std::min(attempt, 8)));
    }
    return reason;
}

bool CLogbook::IsRepository() const
{
    std::error_code failed;
    // Only checks that a .git folder exists, not that it is a valid repository.
    return fs::is_directory(fs::path(m_strFolder) / ".git", failed);
}

CFileResult CLogbook::Init(const std::string& remote, std::string& report) const
{
    std::error_code failed;
    fs::create_directories(m_strFolder, failed);
    if (failed) return Fail(m_strFolder + ": " + failed.message());
    // Replacing the permissions gives the owner read, write and execute and clears every bit for
    // group and others.
    fs::permissions(m_strFolder, fs::perms::owner_all, failed);
    const bool existed = IsRepository();
    if (!existed) {
        // The branch is named kBranch from the start, so pushes and upstream names match it.
        if (CGitResult made = Git(m_strFolder, {"init", "-q", "-b", kBranch}); !made.Ok())
            return Fail("cannot make " + m_strFolder + " a git repository: " + made.Reason());
    }
    if (!remote.empty()) {
        const bool known = Git(m_strFolder, {"remote", "get-url", kRemote}).Ok();
        // set-url when the remote exists, so running Init again with a new URL replaces the old
        // one.
        CGitResult set = Git(m_strFolder, {"remote", known ? "set-url" : "add", kRemote, remote});
        if (!set.Ok()) return Fail("cannot use the remote " + remote + ": " + set.Reason());
        if (CGitResult fetched = Git(m_strFolder, {"fetch", "-q", kRemote}); !fetched.Ok())
            return Fail("cannot reach " + remote + ": " + fetched.Reason());
        // Another clone may have given the numbers here too: ours take this
        // clone's tag before they meet the remote's.
        const std::string tag = CloneTag(m_strFolder);
        // The tag goes before the first '_': with tag "0a1b2c3d",
        // "000007_20261209T231500Z_send_PORT.json" becomes
        // "000007.0a1b2c3d_20261209T231500Z_send_PORT.json".
        std::vector<std::string> plain = EntryPaths(m_strFolder, true);
        for (const std::string& path : plain) {
            const fs::path from = fs::path(m_strFolder) / path;
            std::string name = from.filename().string();
            name.insert(name.find('_'), "." + tag);
            fs::rename(from, from.parent_path() / name, failed);
            if (failed) return Fail(from.string() + ": " + failed.message());
        }
        if (!plain.empty()) report += std::to_string(plain.size()) + " entries kept here took this clone's tag\n";
        // Only for a repository with no commit yet while the remote has a branch. The reset points
        // HEAD at the remote's commit and keeps the files here, checkout writes the remote's
        // files, and the local renamed entries stay untracked until the commit below.
        if (HasRemoteBranch(m_strFolder) && Git(m_strFolder, {"rev-parse", "-q", "--verify", "HEAD"}).m_nExit != 0) {
            const std::string branch = std::string(kRemote) + "/" + kBranch;
            CGitResult reset = Git(m_strFolder, {"reset", "-q", branch});
            CGitResult checkout = Git(m_strFolder, {"checkout", "-q", branch, "--", "."});
            if (!reset.Ok() || !checkout.Ok())
                return Fail("cannot take in the entries of " + remote + ": " +
                            (reset.Ok() ? checkout.Reason() : reset.Reason()));
            Git(m_strFolder, {"branch", "-q", "--set-upstream-to=" + branch});
        }
    }
    // Makes sure a tag exists even when no remote is given.
    CloneTag(m_strFolder);
    const fs::path attributes = fs::path(m_strFolder) / ".gitattributes";
    // Written in binary, so the line end stays "\n" on every platform.
    if (!fs::exists(attributes, failed)) std::ofstream(attributes, std::ios::binary) << kAttributes;
    std::vector<std::string> paths = EntryPaths(m_strFolder);
    // Committed with the entries, so every clone keeps the same no-conversion rule.
    paths.push_back(".gitattributes");
    const std::string error = CommitPaths(m_strFolder, paths, "logbook: kept in git");
    if (!error.empty()) return Fail("cannot commit the entries in " + m_strFolder + ": " + error);
    report += m_strFolder + (existed ? " is a git repository already" : " is now a git repository") +
              (remote.empty() ? "" : ", shared through " + remote) + "\n";
    return {};
}

CFileResult CLogbook::Sync(std::string& report) const
{
    if (!IsRepository()) return Fail(m_strFolder + " is not a git repository: run fennmere logbook init --remote URL");
    if (!Git(m_strFolder, {"remote", "get-url", kRemote}).Ok())
        return Fail(m_strFolder + " has no remote: run fennmere logbook init --remote URL");
    // Entries whose commit failed earlier are committed first, so they go out with this push.
    if (std::string error = CommitLeftOver(m_strFolder); !error.empty()) return Fail("cannot commit: " + error);
    const std::string branch = std::string(kRemote) + "/" + kBranch;
    // HEAD before syncing, used later to count the files that came in; it is empty when there is
    // no commit yet.
    const std::string before = Git(m_strFolder, {"rev-parse", "-q", "--verify", "HEAD"}).m_strOut;
    // Another clone may push between our fetch and our push: then again.
    for (int attempt = 0;; ++attempt) {
        if (CGitResult fetched = Git(m_strFolder, {"fetch", "-q", kRemote}); !fetched.Ok())
            return Fail("cannot reach the remote: " + fetched.Reason());
        if (HasRemoteBranch(m_strFolder)) {
            // asUser because the rebase makes new commits and needs a committer identity.
            CGitResult rebased = Git(m_strFolder, {"rebase", "-q", branch}, true);
            if (!rebased.Ok()) {
                // Aborting leaves the branch as it was before the rebase.
                Git(m_strFolder, {"rebase", "--abort"});
                return Fail("cannot take in the remote's entries: " + rebased.Reason());
            }
        }
        // Counted before the push: the commits the remote branch lacks, or every commit when the
        // remote has no branch.
        const std::string ahead =
            Git(m_strFolder, {"rev-list", "--count", HasRemoteBranch(m_strFolder) ? branch + "..HEAD" : "HEAD"})
                .m_strOut;
        CGitResult pushed = Git(m_strFolder, {"push", "-q", kRemote, std::string("HEAD:refs/heads/") + kBranch});
        if (pushed.Ok()) {
            Git(m_strFolder, {"branch", "-q", "--set-upstream-to=" + branch});
            // Files added between the old HEAD and the new HEAD, which includes those the rebase
            // brought in. With no old HEAD, the diff is from HEAD to HEAD, so nothing counts as
            // received.
            const std::string since = before.empty() ? "HEAD" : before.substr(0, before.find('\n'));
            CGitResult came = Git(m_strFolder, {"diff", "--name-only", "--diff-filter=A", since, "HEAD"});
            std::size_t received = 0;
            for (std::size_t start = 0, end; (end = came.m_strOut.find('\n', start)) != std::string::npos;
                 start = end + 1)
                received += came.m_strOut.compare(start, 1, ".") != 0;  // not .gitattributes
            // atoi gives 0 when rev-list wrote nothing.
            const int sent = std::atoi(ahead.c_str());
            report += "synced with the remote: " + std::to_string(received) + (received == 1 ? " entry" : " entries") +
                      " received, " + std::to_string(sent) + (sent == 1 ? " commit" : " commits") + " sent\n";
            return {};
        }
        if (attempt == 5) return Fail("cannot push to the remote: " + pushed.Reason());
    }
}

}  // namespace fennmere
