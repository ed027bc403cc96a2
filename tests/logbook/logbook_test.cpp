/*
 * Checks that CLogbook gives every recorded entry a number and id of its own, and that it keeps
 * entries where they belong. The entries come from threads, from a forked process and from two git
 * clones of one bare remote. A parameter table drives Record through odd serial numbers, prepared
 * folder modes, temporaries left by killed writers and a symbolic link, and checks the folder
 * name, the warning or error, Find and List. Each test works in FreshFolder's per-process
 * directory and removes it at the end. Two things need order: the clone test calls Init before any
 * Sync, and it records two entries before asking LogbookHistory for the steps.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <set>

#include "logbook/gitrunner.h"
#include "logbook/history.h"
#include "logbook/logbook.h"

namespace fs = std::filesystem;
using namespace fennmere;

namespace {

// Returns the same path for every call in one process, so tests of one process share and wipe it;
// the pid in the name keeps concurrently running test processes apart, and remove_all first clears
// whatever a crashed earlier run left there.
fs::path FreshFolder()
{
    const fs::path folder = fs::temp_directory_path() / ("fennmere-logbook-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Only the serial number is set; everything else keeps the default-constructed configuration,
// which the history check at the end calls a bare configuration.
CConfiguration Logger(const CText& serial)
{
    CConfiguration config;
    config.m_system.m_strSerialNumber = serial;
    return config;
}

}  // namespace

// Threads of one program and another program, all writing the same logger
// at once: each entry gets a number of its own.
TEST(LogbookTest, WritersAtOnceGetNumbersOfTheirOwn)
{
    const fs::path folder = FreshFolder();
    // Each call builds its own CLogbook on the same folder, so unique numbers cannot come from
    // shared in-memory state and have to come from what is on disk; it stops at the first failed
    // Record.
    const auto write = [&folder](int count) {
        const CLogbook logbook(folder.string());
        for (int i = 0; i < count; ++i)
            if (!logbook.Record(Logger(L""), ELogbookEvent::Send, "/dev/ttyUSB0").m_bOk) return false;
        return true;
    };
    // The child writes 40 entries while the parent's 8 threads write 10 each: 40 + 80 = 120, the
    // count checked below. _exit skips the parent's atexit handlers and gtest teardown, which the
    // forked copy must not run.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(write(40) ? 0 : 1);
    std::atomic<int> failed = 0;
    std::vector<std::thread> threads;
    // failed is atomic because all 8 threads add to it.
    for (int t = 0; t < 8; ++t) threads.emplace_back([&] { failed += write(10) ? 0 : 1; });
    for (std::thread& thread : threads) thread.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failed, 0);

    const CLogbook logbook(folder.string());
    std::vector<CLogbookLogger> loggers;
    const CFileResult listed = logbook.List(loggers);
    ASSERT_TRUE(listed.m_bOk) << listed.m_strError;
    // Every entry had the empty serial, so all of them belong to one logger.
    ASSERT_EQ(loggers.size(), 1u);
    const std::vector<CLogbookEntry>& entries = loggers[0].m_entries;
    ASSERT_EQ(entries.size(), 120u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // For 120 entries, i = 0 must carry 120 and i = 119 must carry 1, so the numbers are
        // exactly 1..120.
        EXPECT_EQ(entries[i].m_nNumber, static_cast<int>(entries.size() - i));  // newest first, none twice
        CLogbookEntry found;
        // An id read back from List must resolve through Find to the very file List reported.
        EXPECT_TRUE(logbook.Find(entries[i].m_strId, found).m_bOk);
        EXPECT_EQ(found.m_strPath, entries[i].m_strPath);
    }
    fs::remove_all(folder);
}

// One row of the folder table: the serial to record, the folder name it must produce, an optional
// setup of the logbook folder, and whether Record must succeed.
struct CFolderCase {
    const char* m_szName;
    CText m_strSerial;
    std::string m_strFolder;  // the logger's folder; empty: any of at most 64 bytes
    std::function<void(const fs::path& logbook)> m_prepare = [](const fs::path&) {};
    std::string m_strProblem = {};  // in the error (not written) or the warning (written)
    bool m_bWritten = true;
};

// gtest calls this to print a failing row, so the row appears by name rather than as raw bytes.
void PrintTo(const CFolderCase& row, std::ostream* out) { *out << row.m_szName; }

class LogbookFolderTest : public ::testing::TestWithParam<CFolderCase> {};

TEST_P(LogbookFolderTest, Record)
{
    const CFolderCase& row = GetParam();
    const fs::path root = FreshFolder();
    const fs::path folder = root / "logbook";
    // The setup runs before the CLogbook exists, so Record meets the folder as it would after an
    // earlier run.
    row.m_prepare(folder);
    const CLogbook logbook(folder.string());
    CLogbookEntry recorded;
    // Preset to a non-empty value so the test can tell whether Record cleared the warning when
    // there was nothing to warn about.
    std::string warning = "stale";
    const CFileResult result = logbook.Record(Logger(row.m_strSerial), ELogbookEvent::Send, "COM1", &recorded, &warning);
    const bool written = result.m_bOk;
    const std::string& error = result.m_strError;
    ASSERT_EQ(written, row.m_bWritten) << error;
    EXPECT_NE((written ? warning : error).find(row.m_strProblem), std::string::npos) << error << warning;
    if (written) {
        EXPECT_EQ(warning.empty(), row.m_strProblem.empty()) << warning;
        if (!row.m_strFolder.empty()) {
            EXPECT_EQ(recorded.m_strSerial, row.m_strFolder);
        }
        // Serials of 300 '7's, or 299 slashes escaped to three bytes each, must still yield a
        // folder name of at most 64 bytes.
        EXPECT_LE(recorded.m_strSerial.size(), 64u);
        // Entry files sit directly in the logger's folder, with nothing nested in between.
        EXPECT_EQ(fs::path(recorded.m_strPath).parent_path(), folder / recorded.m_strSerial);
        CLogbookEntry found;
        ASSERT_TRUE(logbook.Find(recorded.m_strId, found).m_bOk);
        EXPECT_EQ(found.m_strPath, recorded.m_strPath);
        // No temporary is left, this writer's nor a killed one's.
        for (const fs::directory_entry& file : fs::directory_iterator(folder / recorded.m_strSerial))
            EXPECT_EQ(file.path().filename().string().find("tmp"), std::string::npos) << file.path();
    }
    // Nothing is kept, nor listed, through a symbolic link.
    std::vector<CLogbookLogger> loggers;
    ASSERT_TRUE(logbook.List(loggers).m_bOk);
    // In the Symlink row the only folder is the link, so List must report nothing rather than
    // follow it.
    EXPECT_EQ(loggers.size(), written ? 1u : 0u);
    if (fs::exists(root / "elsewhere")) {
        // root/elsewhere still holds exactly the one file the Symlink row put there, so nothing
        // was written through the link.
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "elsewhere"), {}), 1);
    }
    fs::remove_all(root);
}

// The logger's folder there already, with what killed writers left in it.
const auto kMade = [](int mode, bool killedWriters) {
    return [=](const fs::path& logbook) {
        fs::create_directories(logbook / "2105057");
        fs::permissions(logbook, fs::perms::owner_all);
        fs::permissions(logbook / "2105057", static_cast<fs::perms>(mode));
        for (const char* file : {".tmp-0123456789abcdef", "000001_20261209T231500Z_send_COM1.json.tmp-4242"})
            if (killedWriters) std::ofstream(logbook / "2105057" / file) << "{";
    };
};

// The expected names show the escaping: "a/b" becomes "a%2Fb", "." becomes "%2E", ".." escapes
// only its first dot, and an empty serial goes to "unknown". A literal "unknown" becomes
// "%75nknown" so the two cannot share a folder. The two Long rows leave the folder open and rely
// on the 64-byte check.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogbookFolderTest,
    ::testing::Values(
        CFolderCase{"Ordinary", L"2105057", "2105057"}, CFolderCase{"Slash", L"a/b", "a%2Fb"},
        CFolderCase{"Underscore", L"a_b", "a_b"}, CFolderCase{"Dot", L".", "%2E"},
        CFolderCase{"DotDot", L"..", "%2E."}, CFolderCase{"Empty", L"", "unknown"},
        CFolderCase{"Blank", L"  ", "%20%20"}, CFolderCase{"Unknown", L"unknown", "%75nknown"},
        CFolderCase{"Latin1", L"N\u00e9%", "N%E9%25"}, CFolderCase{"Long", CText(300, L'7'), ""},
        CFolderCase{"LongEscaped", CText(299, L'/') + L"x", ""},
        CFolderCase{"SharedFolder", L"2105057", "2105057", kMade(0777, false), "other users can write"},
        CFolderCase{"KilledWriters", L"2105057", "2105057", kMade(0700, true)},
        CFolderCase{"Symlink", L"2105057", "",
                    [](const fs::path& logbook) {
                        fs::create_directories(logbook);
                        fs::permissions(logbook, fs::perms::owner_all);
                        // "../elsewhere" is root/elsewhere, a sibling of the logbook folder and
                        // outside it.
                        fs::create_directory(logbook / "../elsewhere");
                        std::ofstream(logbook / "../elsewhere/000001_20261209T231500Z_send_COM1.json") << "{}";
                        // The link carries the serial's folder name, so an entry that followed it
                        // would land in root/elsewhere.
                        fs::create_directory_symlink("../elsewhere", logbook / "2105057");
                    },
                    "symbolic link", false}),
    [](const ::testing::TestParamInfo<CFolderCase>& info) { return std::string(info.param.m_szName); });

TEST(LogbookTest, FindRefusesWhatIsNoFolderName)
{
    // The folder is never created; every id here must be refused by its form alone.
    const CLogbook logbook((fs::temp_directory_path() / "fennmere-no-logbook").string());
    // Refused forms: an extra segment, dot segments, an absolute path, no number at all, and a
    // cut-off escape.
    for (const char* id : {"a/b/1", "./1", "../1", "/1", "2105057", "a%2/1"}) {
        CLogbookEntry entry;
        const std::string error = logbook.Find(id, entry).m_strError;
        EXPECT_NE(error.find("is not a logbook id"), std::string::npos) << id << ": " << error;
    }
}

// Two technicians' logbooks, clones of one remote, record the same logger and
// sync in turns and at once: both end with every entry, no id given twice.
TEST(LogbookTest, ClonesSharingARemoteKeepEveryEntryUnderIdsOfTheirOwn)
{
    const fs::path folder = FreshFolder();
    const std::string remote = (folder / "remote.git").string();
    // Skips when git cannot create a bare repository, rather than failing on a machine without
    // git.
    if (RunGit(folder.string(), {"init", "-q", "--bare", remote}).m_nExit != 0) GTEST_SKIP() << "git cannot be run";
    ::setenv("FENNMERE_OPERATOR", "Test Operator", 1);
    const CLogbook a((folder / "a").string()), b((folder / "b").string());
    std::string report;
    // Recorded in a before either Init, so the count of 16 below also proves Init keeps an entry
    // that existed before the repository.
    ASSERT_TRUE(a.Record(Logger(L"777"), ELogbookEvent::Retrieve, "COM1").m_bOk);  // before the repository
    for (const CLogbook* clone : {&a, &b}) {
        // Both clones point at the same bare remote through a file URL; a Sync needs this Init
        // first.
        const CFileResult made = clone->Init("file://" + remote, report);
        ASSERT_TRUE(made.m_bOk) << made.m_strError;
    }
    const auto record = [](const CLogbook& logbook, int count) {
        for (int i = 0; i < count; ++i) {
            std::string warning;
            // Every Record in the clones must succeed and leave the warning empty.
            EXPECT_TRUE(logbook.Record(Logger(L"777"), ELogbookEvent::Send, "COM5", nullptr, &warning).m_bOk);
            EXPECT_EQ(warning, "");
        }
    };
    const auto sync = [&report](const CLogbook& logbook) {
        const CFileResult synced = logbook.Sync(report);
        EXPECT_TRUE(synced.m_bOk) << synced.m_strError;
    };
    record(a, 3);
    sync(a);
    record(b, 2);
    sync(b);
    // a records and syncs on this thread while b does the same on the main thread, so both may
    // push to the remote at once.
    std::thread other([&] {
        record(a, 5);
        sync(a);
    });
    record(b, 5);
    sync(b);
    other.join();
    // Whichever of the concurrent syncs finished first missed the other's entries; syncing a and
    // then b leaves both holding everything.
    sync(a);
    sync(b);

    std::set<std::string> seen[2];
    for (int i = 0; i < 2; ++i) {
        const CLogbook& clone = i == 0 ? a : b;
        std::vector<CLogbookLogger> loggers;
        ASSERT_TRUE(clone.List(loggers).m_bOk);
        ASSERT_EQ(loggers.size(), 1u);
        for (const CLogbookEntry& entry : loggers[0].m_entries) {
            // insert reports false for an id already in the set, so a repeated id fails here.
            EXPECT_TRUE(seen[i].insert(entry.m_strId).second) << entry.m_strId;
            // Every entry must name the clone it came from.
            EXPECT_NE(entry.m_strClone, "") << entry.m_strId;
        }
        // An empty porcelain status means no entry file was left uncommitted.
        EXPECT_EQ(RunGit(clone.Folder(), {"status", "--porcelain"}).m_strOut, "");  // every entry committed
    }
    // 16 = 1 before Init + 3 + 2 + 5 + 5.
    EXPECT_EQ(seen[0].size(), 16u);
    EXPECT_EQ(seen[0], seen[1]);

    // The history names what a new entry changed, and only that.
    CConfiguration plain;
    // Unlike Logger, this is a complete configuration, which the history can read.
    SetNewDocumentDefaults(plain);
    plain.m_system.m_strSerialNumber = L"777";
    ASSERT_TRUE(b.Record(plain, ELogbookEvent::Retrieve, "COM5").m_bOk);
    plain.m_system.m_strName = L"North";
    ASSERT_TRUE(b.Record(plain, ELogbookEvent::Retrieve, "COM5").m_bOk);
    std::vector<CHistoryStep> steps;
    ASSERT_TRUE(LogbookHistory(b, "777", plain, steps).m_bOk);
    // 18 = the 16 entries from above plus the two recorded here, newest first.
    ASSERT_EQ(steps.size(), 18u);
    ASSERT_EQ(steps[0].m_changes.size(), 1u);
    // Only the name differs between the two new entries, so the newest step lists exactly that one
    // change.
    EXPECT_EQ(DifferenceLine(steps[0].m_changes[0]), "system.name: \"\" -> \"North\"");
    // Before it only entries of a bare configuration, which cannot be read.
    EXPECT_TRUE(steps[1].m_bFirst);
    // The step before that comes from one of the Logger entries, which the history cannot read as
    // a configuration file.
    EXPECT_NE(steps[2].m_strError.find("not a complete configuration file"), std::string::npos);
    ::unsetenv("FENNMERE_OPERATOR");
    fs::remove_all(folder);
}
