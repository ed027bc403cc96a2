// fennmere live against the logger simulator.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "runcommand.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fennmere::test::CChild;
using fennmere::test::RunCommand;

namespace {

// The last piece is kept even without a final separator. Split on '\n', CR LF lines keep their
// '\r', which the CSV checks rely on.
std::vector<std::string> Lines(const std::string& text, char end = '\n')
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, end);) lines.push_back(line);
    return lines;
}

// Splits on any whitespace, so column padding does not matter.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class CliLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("fennmere-live-" + std::to_string(::getpid()) + "-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        // FENNMERE_LOGBOOK is set to this test's own folder just after; the Send tests read their
        // entries from m_dir/logbook.
        fs::create_directories(m_dir);
        ::setenv("FENNMERE_LOGBOOK", (m_dir / "logbook").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return (m_dir / name).string();
    }

    // Every live run gets the empty sensor file.
    fennmere::test::CRunResult Live(std::vector<std::string> args)
    {
        args.insert(args.begin(), "live");
        args.push_back("--sensors");
        args.push_back("/dev/null");
        return RunCommand(fennmere::test::FennmerePath(), args, 30);
    }

    fs::path m_dir;
};

// Two outputs: "Level" with its minimum, and no input but a maximum.
const char* const kTwoOutputs =
    "o 1, I=A1, N=1, X=0, S=0, V=0, P=1, A=Level\r\n"
    "o 2, I=0, N=0, X=1, S=0, V=0, P=1, A=Unused\r\n";

TEST_F(CliLiveTest, TablePrintsTheHeaderThenOneRowPerDataLine)
{
    CChild sim(fennmere::test::SimulatorPath(),
               {"--data-interval", "0.05", "--data-format", "default", "--columns", "3", "--note-every", "1"});
    const std::string port = sim.FirstLine();
    const std::string config = Put("two.txt", kTwoOutputs);

    // Output 1 gives the columns Level and its Min; output 2 gives only Max.
    auto run = Live({"--port", port, "--config", config, "--count", "3"});
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    const auto lines = Lines(run.m_strOut);
    // 3 rows plus the header; the notes the simulator sends after each data line must not become
    // rows.
    ASSERT_EQ(lines.size(), 4u) << run.m_strOut;
    EXPECT_EQ(Words(lines[0]), (std::vector<std::string>{"Date", "Time", "Level", "Min", "Max"}));
    const std::regex date(R"(\d\d\.\d\d\.\d{4})"), time(R"(\d\d:\d\d:\d\d)"), value(R"(-?\d+\.\d{3})");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto words = Words(lines[i]);
        ASSERT_EQ(words.size(), 5u) << lines[i];
        EXPECT_TRUE(std::regex_match(words[0], date)) << lines[i];
        EXPECT_TRUE(std::regex_match(words[1], time)) << lines[i];
        for (int j = 2; j < 5; ++j) EXPECT_TRUE(std::regex_match(words[j], value)) << lines[i];
        // Values end where their titles end.
        EXPECT_EQ(lines[i].size(), lines[0].size()) << lines[i];
    }
    // The notes between the data lines are not rows, and without --verbose
    // they are not shown at all.
    EXPECT_EQ(run.m_strErr, "");
}

TEST_F(CliLiveTest, CsvQuotesFieldsThatNeedItAndVerboseShowsTheNotes)
{
    CChild sim(fennmere::test::SimulatorPath(),
               {"--data-interval", "0.05", "--data-format", "csv", "--columns", "3", "--note-every", "1"});
    const std::string port = sim.FirstLine();
    const std::string config = Put("csv.txt", std::string("DataFormat 1\r\n") + kTwoOutputs +
                                                  "o 3, I=A2, N=0, X=0, S=0, V=0, P=1, A=Say \"hi\"\r\n");

    // The alias Say "hi" needs quoting in CSV, with its inner quotes doubled.
    auto run = Live({"--port", port, "--config", config, "--count", "2", "--format", "csv", "--verbose"});
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    const auto lines = Lines(run.m_strOut);
    ASSERT_EQ(lines.size(), 3u) << run.m_strOut;
    // The trailing '\r' is the CR of the CR LF line end, left there by Lines.
    EXPECT_EQ(lines[0], "Date,Time,Level,Min,Max,\"Say \"\"hi\"\"\"\r");
    const std::regex row(R"(\d\d\.\d\d\.\d{4},\d\d:\d\d:\d\d(,-?\d+\.\d{3}){3},\r)");
    EXPECT_TRUE(std::regex_match(lines[1], row)) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], row)) << lines[2];
    // --verbose sends the notes to standard error; without it that stream stays empty, as the
    // table test checks.
    EXPECT_NE(run.m_strErr.find("Waiting for next measurement\n"), std::string::npos) << run.m_strErr;
}

TEST_F(CliLiveTest, SigtermAndDurationEndTheRunCleanly)
{
    CChild sim(fennmere::test::SimulatorPath(), {"--data-interval", "0.05", "--columns", "0"});
    const std::string port = sim.FirstLine();

    {
        // The header arrives before any data, so FirstLine confirms the run has started.
        CChild live(fennmere::test::FennmerePath(), {"live", "--port", port});
        EXPECT_EQ(live.FirstLine(), "Date        Time");
        ASSERT_TRUE(live.WaitForLines(2)) << live.Out();
        // SIGTERM must give a clean exit 0 after at least one data row.
        live.Signal(SIGTERM);
        EXPECT_EQ(live.Wait(), 0);
        EXPECT_GE(Lines(live.Out()).size(), 2u) << live.Out();
    }
    // The port was closed: another run can take it at once.
    const auto started = std::chrono::steady_clock::now();
    auto run = Live({"--port", port, "--duration", "0.5"});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strErr;
    // The second run must get the port and end within 10 s of starting, well beyond its 0.5 s
    // duration.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_GE(Lines(run.m_strOut).size(), 2u) << run.m_strOut;
}

TEST_F(CliLiveTest, PortInUseAndMissingPortFailWithTheirExitCodes)
{
    CChild sim(fennmere::test::SimulatorPath(), {"--data-interval", "0.1", "--columns", "0"});
    const std::string port = sim.FirstLine();
    // Holds the port for 5 s while the next run tries it.
    CChild holder(fennmere::test::FennmerePath(), {"live", "--port", port, "--duration", "5"});
    ASSERT_EQ(holder.FirstLine(), "Date        Time");  // it has the port open

    auto busy = Live({"--port", port, "--count", "1"});
    // A port in use exits 5, a missing port 6; each gives one line of error and no output.
    EXPECT_EQ(busy.m_nExit, 5);
    EXPECT_EQ(busy.m_strOut, "");
    EXPECT_EQ(Lines(busy.m_strErr).size(), 1u) << busy.m_strErr;

    auto missing = Live({"--port", (m_dir / "no-such-tty").string(), "--count", "1"});
    EXPECT_EQ(missing.m_nExit, 6);
    EXPECT_EQ(missing.m_strOut, "");
    EXPECT_EQ(Lines(missing.m_strErr).size(), 1u) << missing.m_strErr;
}

// A logger is found at the rate it listens at, with its identity; a port
// without one says so.
TEST_F(CliLiveTest, FindNamesTheRateAndTheLogger)
{
    for (const char* rate : {"9600", "115200"}) {
        CChild sim(fennmere::test::SimulatorPath(), {"--baud", rate});
        const std::string port = sim.FirstLine();
        auto find = RunCommand(fennmere::test::FennmerePath(), {"find", "--port", port});
        EXPECT_EQ(find.m_nExit, 0) << find.m_strOut << find.m_strErr;
        // The second output line names the port, the rate the logger answered at, and its
        // identity.
        EXPECT_EQ(Lines(find.m_strOut).at(1), port + "  " + rate + "  2105057        Version 2.05  Station 1");
    }
    CChild silent(fennmere::test::SimulatorPath(), {"--silent"});
    auto none = RunCommand(fennmere::test::FennmerePath(), {"find", "--port", silent.FirstLine()});
    // A port with no answer exits 1 and says so.
    EXPECT_EQ(none.m_nExit, 1);
    EXPECT_NE(none.m_strOut.find("no logger answered"), std::string::npos) << none.m_strOut;
}

// Back to back at 115200 with all 128 value columns: the simulator fills the
// line, says how many lines it sent, and the receiver misses none but those
// still in flight when it closed the port.
TEST_F(CliLiveTest, FullSpeedStreamIsReceivedAndCountedBySender)
{
    const std::string simErr = (m_dir / "sim.err").string();
    std::string config;
    // 32 outputs with N, X and S each on; together with the values this fills the 128 columns the
    // simulator sends.
    for (int n = 1; n <= 32; ++n)
        config += "o " + std::to_string(n) + ", I=A1, N=1, X=1, S=1, V=0, P=1, A=Out" + std::to_string(n) + "\r\n";
    const std::string configPath = Put("full.txt", config);
    long received = 0;
    {
        CChild sim(fennmere::test::SimulatorPath(), {"--data-interval", "0", "--columns", "128"}, simErr);
        const std::string port = sim.FirstLine();
        auto run = Live({"--port", port, "--config", configPath, "--duration", "1.5", "--format", "csv"});
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        const auto lines = Lines(run.m_strOut);
        ASSERT_GE(lines.size(), 2u);
        // Every row must carry as many commas as the header, so no line was cut short or merged.
        EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), 129);
        for (std::size_t i = 1; i < lines.size(); ++i)
            ASSERT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 129) << "row " << i;
        received = static_cast<long>(lines.size()) - 1;
        // The simulator reports its totals on SIGTERM, into the sim.err file given to CChild.
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(), 0);
    }
    std::ifstream in(simErr);
    std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch match;
    ASSERT_TRUE(std::regex_search(report, match, std::regex(R"(sent (\d+) data lines, (\d+) bytes)"))) << report;
    const long sent = std::stol(match[1]);
    // Each byte takes 10 bit times at 115200 baud with 8N1 framing, so 17280 bytes make 1.5 s.
    const double lineSeconds = std::stod(match[2]) * 10 / 115200;
    EXPECT_GE(sent, received);
    // Up to 4 lines may still have been in flight when the receiver closed the port.
    EXPECT_LE(sent - received, 4) << "sent " << sent << ", received " << received;
    // About 1.5 s of line time: the sender was not held back by the reader.
    EXPECT_GT(lineSeconds, 1.2);
    EXPECT_LT(lineSeconds, 2.5);
}

TEST_F(CliLiveTest, UsageAndFileErrors)
{
    auto help = Live({"--help"});
    EXPECT_EQ(help.m_nExit, 0);
    EXPECT_EQ(help.m_strOut.rfind("usage: fennmere live --port P", 0), 0u) << help.m_strOut;

    // Usage errors exit 2 before any port is opened: no --port, an unknown format, a zero count, a
    // word as duration or as rate.
    EXPECT_EQ(Live({}).m_nExit, 2);  // no --port
    EXPECT_EQ(Live({"--port", "COM1", "--format", "json"}).m_nExit, 2);
    EXPECT_EQ(Live({"--port", "COM1", "--count", "0"}).m_nExit, 2);
    EXPECT_EQ(Live({"--port", "COM1", "--duration", "soon"}).m_nExit, 2);
    EXPECT_EQ(Live({"--port", "COM1", "--baud", "fast"}).m_nExit, 2);
    auto noFile = Live({"--port", "COM1", "--config", (m_dir / "missing.txt").string()});
    // A config file that is not there exits 3 with nothing on standard output.
    EXPECT_EQ(noFile.m_nExit, 3);
    EXPECT_EQ(noFile.m_strOut, "");
}

// ---------------------------------------------------------------- cancelled transfers

struct CCancelCase {
    // The command to run and the signal to send it.
    const char* m_szCommand;
    int m_nSignal;
    bool m_bSilentLogger;  // otherwise the signal comes in the middle of a Send
};

void PrintTo(const CCancelCase& c, std::ostream* os)
{
    *os << c.m_szCommand << " / signal " << c.m_nSignal;
}

class CliCancelTest : public CliLiveTest, public ::testing::WithParamInterface<CCancelCase> {};

// A file not created yet reads as empty, which the polling loops below rely on.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_P(CliCancelTest, SignalCancelsTellsTheLoggerAndFreesThePort)
{
    const CCancelCase& c = GetParam();
    const fs::path log = m_dir / "wire.log";
    // The simulator logs each line it reads, so the test can see how far the transfer got.
    std::vector<std::string> simArgs = {"--log", log.string()};
    if (c.m_bSilentLogger) simArgs.push_back("--silent");
    CChild sim(fennmere::test::SimulatorPath(), simArgs);
    const std::string port = sim.FirstLine();
    const fs::path out = m_dir / "out.txt";
    std::vector<std::string> args = {c.m_szCommand, "--port", port, "--sensors", "/dev/null"};
    if (std::string(c.m_szCommand) == "send") {
        // send takes the setup file as its first argument; the other commands write to -o instead.
        args.insert(args.begin() + 1, Put("setup.txt", "Name Pump 3\r\n"));
    } else {
        args.insert(args.end(), {"-o", out.string()});
    }
    const fs::path err = m_dir / "err.txt";
    CChild transfer(fennmere::test::FennmerePath(), args, err.string());
    // Well inside the transfer: in the silent service exchange, or a few
    // configuration lines into the Send.
    const std::string mark = c.m_bSilentLogger ? "Service" : "MeasDelay";
    // Polls for up to 30 s (3000 × 10 ms) until the marker line shows up in the wire log.
    for (int i = 0; i < 3000 && ReadFile(log).find(mark) == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_NE(ReadFile(log).find(mark), std::string::npos);

    transfer.Signal(c.m_nSignal);
    // Every signal in the table ends the transfer with status 130.
    EXPECT_EQ(transfer.Wait(), 130);

    const std::string stderrText = ReadFile(err);
    EXPECT_NE(stderrText.find("cancelled; the logger was told to leave service mode\n"), std::string::npos)
        << stderrText;
    // Only send reports that the logger was partly written.
    EXPECT_EQ(stderrText.find("partly written") != std::string::npos, std::string(c.m_szCommand) == "send");
    // A cancelled retrieve or default-config leaves no output file behind.
    EXPECT_FALSE(fs::exists(out));
    // The simulator logs what it has read; on a busy machine it may read the
    // last line a moment after the program has gone.
    auto lastLine = [&log] {
        const auto wire = Lines(ReadFile(log));
        return wire.empty() ? std::string() : wire.back();
    };
    // Waits, up to 30 s again, for the Exit line that takes the logger out of service mode.
    for (int i = 0; i < 3000 && lastLine().find("\tExit\\r") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    const auto wire = Lines(ReadFile(log));
    ASSERT_FALSE(wire.empty());
    // Each log line holds a tab and then the text, with the CR escaped as "\r".
    EXPECT_EQ(wire.back().substr(wire.back().find('\t') + 1), "Exit\\r");
    // The next program gets the port at once.
    auto next = Live({"--port", port, "--duration", "0.1"});
    EXPECT_EQ(next.m_nExit, 0) << next.m_strErr;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliCancelTest,
                         ::testing::Values(CCancelCase{"retrieve", SIGINT, true},
                                           CCancelCase{"default-config", SIGHUP, true},
                                           CCancelCase{"send", SIGTERM, false}),
                         [](const ::testing::TestParamInfo<CCancelCase>& info) {
                             std::string name = info.param.m_szCommand;
                             // Drops '-' so "default-config" becomes the test name
                             // "defaultconfig", which gtest accepts.
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST_F(CliLiveTest, OutputThatCannotBeWrittenIsRefusedBeforeTheLoggerIsTouched)
{
    const fs::path log = m_dir / "wire.log";
    CChild sim(fennmere::test::SimulatorPath(), {"--log", log.string()});
    const std::string port = sim.FirstLine();

    auto run = RunCommand(fennmere::test::FennmerePath(),
                          {"default-config", "--port", port, "-o", (m_dir / "missing" / "x.txt").string()});
    EXPECT_EQ(run.m_nExit, 3);
    EXPECT_NE(run.m_strErr.find("missing/x.txt"), std::string::npos) << run.m_strErr;
    // The empty wire log shows the path was refused before the port was opened.
    EXPECT_EQ(ReadFile(log), "");
}

// ---------------------------------------------------------------- the safe Send

std::vector<fs::path> EntryFiles(const fs::path& folder)
{
    // Sorted, so the entry numbered first comes first; a folder that is not there gives an empty
    // list.
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A logger that acknowledges its Name line without storing it: the Send is
// not verified and says which field; the configuration it held before is in
// the logbook, the user's alone, and restoring it brings back the alarm and
// SMS number that the setup file sent did not carry.
TEST_F(CliLiveTest, SendIsBackedUpVerifiedAndRestored)
{
    // The simulator answers the Name line but keeps its old name.
    CChild sim(fennmere::test::SimulatorPath(), {"--ignore", "Name"});
    const std::string port = sim.FirstLine();
    // umask is cleared so the permission checks below see the modes the program chose, not ones
    // the umask took away.
    const mode_t umask = ::umask(0);
    auto send = RunCommand(fennmere::test::FennmerePath(),
                           {"send", Put("north.txt", "Name North\r\n"), "--port", port, "--sensors", "/dev/null"});
    ::umask(umask);
    // A failed verify exits 7 and names the field: the program sent "North" and read back "Station
    // 1".
    EXPECT_EQ(send.m_nExit, 7) << send.m_strErr;
    EXPECT_NE(send.m_strErr.find("\nsystem.name: \"North\" -> \"Station 1\"\n"), std::string::npos) << send.m_strErr;

    const fs::path folder = m_dir / "logbook" / "2105057";
    const auto files = EntryFiles(folder);
    std::string names;
    for (const fs::path& file : files) names += file.filename().string() + "\n";
    ASSERT_EQ(files.size(), 3u) << names << send.m_strErr;  // before-send, send, verify
    EXPECT_NE(files[0].filename().string().find("_before-send_"), std::string::npos);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    // The logger's folder is owner-only (0700) and its entries are read/write for the owner alone
    // (0600).
    EXPECT_EQ(fs::status(files[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Compares the backup taken before the Send with the logger as it is now.
    const std::vector<std::string> diffBefore = {"diff", files[0].string(), "--port", port, "--sensors", "/dev/null"};
    auto lost = RunCommand(fennmere::test::FennmerePath(), diffBefore);
    EXPECT_EQ(lost.m_nExit, 1) << lost.m_strErr;
    // The setup file carried neither the early warning nor the SMS number, so the Send changed
    // both, and the backup still holds them.
    EXPECT_NE(lost.m_strOut.find("earlyWarnings[1].type: \"MORE\" -> \"NONE\"\n"), std::string::npos) << lost.m_strOut;
    EXPECT_NE(lost.m_strOut.find("smsNumbers[1]: \"+4917000000001\" -> \"\"\n"), std::string::npos) << lost.m_strOut;

    auto restore = RunCommand(fennmere::test::FennmerePath(),
                              {"logbook", "restore", "2105057/1", "--port", port, "--sensors", "/dev/null"});
    EXPECT_EQ(restore.m_nExit, 0) << restore.m_strErr;
    auto back = RunCommand(fennmere::test::FennmerePath(), diffBefore);
    // After the restore the logger matches the backup again: diff exits 0 with no output.
    EXPECT_EQ(back.m_nExit, 0) << back.m_strOut << back.m_strErr;
    EXPECT_EQ(back.m_strOut, "");

    // Restored once more, changes only: the logger holds it all already.
    auto again = RunCommand(fennmere::test::FennmerePath(), {"logbook", "restore", "2105057/1", "--port", port,
                                                             "--changes-only", "--sensors", "/dev/null"});
    EXPECT_EQ(again.m_nExit, 0) << again.m_strErr;
    // With --changes-only and nothing to change, the restore reports "Nothing differs" and still
    // exits 0.
    EXPECT_NE(again.m_strErr.find("Nothing differs"), std::string::npos) << again.m_strErr;
    EXPECT_EQ(EntryFiles(folder).size(), 8u);  // + before-send, restore, before-send, before-send
}

// The backup is kept before the first configuration line goes out: a logger
// that hangs up right after answering it has an entry and no Send.
TEST_F(CliLiveTest, BackupIsKeptBeforeTheFirstConfigurationLine)
{
    const fs::path log = m_dir / "wire.log";
    // The simulator hangs up partway through the session; the log records what it read before
    // that.
    CChild sim(fennmere::test::SimulatorPath(), {"--hangup-after", "15", "--log", log.string()});
    const std::string port = sim.FirstLine();
    auto send = RunCommand(fennmere::test::FennmerePath(),
                           {"send", Put("north.txt", "Name North\r\n"), "--port", port, "--sensors", "/dev/null"});
    EXPECT_NE(send.m_nExit, 0);
    // The Name line never reached the logger, yet one before-send entry exists.
    EXPECT_EQ(ReadFile(log).find("Name North"), std::string::npos);
    const auto files = EntryFiles(m_dir / "logbook" / "2105057");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("_before-send_"), std::string::npos);
    auto show = RunCommand(fennmere::test::FennmerePath(), {"logbook", "show", "2105057/1", "--sensors", "/dev/null"});
    EXPECT_EQ(show.m_nExit, 0) << show.m_strErr;
    // The entry holds the configuration the logger had, with its original name.
    EXPECT_NE(show.m_strOut.find("system.name = \"Station 1\"\n"), std::string::npos);
}

// Several loggers at once: each on its own thread and port; one that fails
// does not hold up the others, and the summary names every port.
TEST_F(CliLiveTest, SeveralPortsRunInParallelAndTheSummaryListsEach)
{
    // Two simulated loggers, each printing its port on a line of its own.
    CChild sim(fennmere::test::SimulatorPath(), {"--count", "2"});
    const std::string first = sim.FirstLine();
    ASSERT_TRUE(sim.WaitForLines(2)) << sim.Out();
    const std::string second = Lines(sim.Out())[1];
    ASSERT_FALSE(second.empty());
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    const std::string missing = (m_dir / "no-such-tty").string();
    // The missing port sits between the two real ones, to show a failure holds up neither
    // neighbour.
    auto run = RunCommand(fennmere::test::FennmerePath(), {"retrieve", "--port", first, "--port", missing, "--port",
                                                           second, "-o", out.string(), "--sensors", "/dev/null"});
    // Exit 6 comes from the missing port.
    EXPECT_EQ(run.m_nExit, 6) << run.m_strErr;  // the first failure in port order
    const auto summary = Lines(run.m_strOut);
    // The summary is a header plus one row per port, in the order the ports were given.
    ASSERT_EQ(summary.size(), 4u) << run.m_strOut;
    EXPECT_EQ(Words(summary[0]), (std::vector<std::string>{"port", "serial", "number", "name", "result", "time"}));
    EXPECT_EQ(Words(summary[1]).at(1), "2105057");
    EXPECT_NE(summary[2].find("Communication Error"), std::string::npos) << summary[2];
    EXPECT_EQ(Words(summary[3]).at(1), "2105058");
    EXPECT_NE(run.m_strErr.find(missing + " does not exist"), std::string::npos) << run.m_strErr;
    for (const std::string& port : {first, second}) {
        // Assumes a five-character prefix such as "/dev/": "/dev/pts/7" would become the file
        // pts_7.txt.
        std::string name = port.substr(5);
        std::replace(name.begin(), name.end(), '/', '_');
        EXPECT_NE(ReadFile(out / (name + ".txt")).find("Name Station 1\r\n"), std::string::npos) << name;
    }
}

TEST_F(CliLiveTest, FailureToOpenThePortIsExplainedOnTheNextLine)
{
    auto run = RunCommand(fennmere::test::FennmerePath(), {"retrieve", "--port", "/dev/null"});
    EXPECT_EQ(run.m_nExit, 6);
    // A general message comes first, then a second line with the cause.
    EXPECT_EQ(Lines(run.m_strErr).at(0), "Error Message: Communication Error. Check PC baud rate setting, please.");
    EXPECT_NE(Lines(run.m_strErr).at(1).find("/dev/null is not a serial port"), std::string::npos) << run.m_strErr;
}

}  // namespace

// The terminal in a script: each line waits for the answer to the one
// before, the session ends once input has ended and the line is quiet, and
// the log has both directions.
TEST_F(CliLiveTest, TerminalSendsScriptedLinesAndShowsTheAnswers)
{
    CChild sim(fennmere::test::SimulatorPath(), {});
    const std::string log = (m_dir / "session.log").string();
    // The script ends its lines with CR, then CR LF, then LF; after Exit, input ends and the
    // session closes once the line is quiet.
    auto run = RunCommand("/bin/sh", {"-c", "printf 'Service\\rSystem?\\r\\nExit\\n' | " + fennmere::test::FennmerePath() +
                                                " terminal --port " + sim.FirstLine() + " --log " + log});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strErr;
    // Each sent line is echoed before its answer, as in "System?" followed by "Name Station 1".
    EXPECT_EQ(run.m_strOut.rfind("Service mode started\nSystem?\nName Station 1\n", 0), 0u) << run.m_strOut;
    EXPECT_NE(run.m_strOut.find("OK\nService mode ended\n"), std::string::npos) << run.m_strOut;
    // In the log, " > " marks lines sent and " < " lines received; the pattern allows no other
    // sent line between Exit and its answer.
    EXPECT_TRUE(std::regex_search(ReadFile(log), std::regex(" > Exit\n[^>]* < Service mode ended\n"))) << ReadFile(log);
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// The same transfers through a real ser2net in front of the simulator's
// terminal: a raw port and an RFC 2217 port give what the terminal gives,
// and over RFC 2217 a Send switches to the Serial2 rate as on the terminal.
TEST_F(CliLiveTest, Ser2netCarriesTransfersAsTheTerminalDoes)
{
    const std::string ser2net = "/usr/sbin/ser2net";
    // Skips when ser2net is not installed, since the test runs a real one.
    if (::access(ser2net.c_str(), X_OK) != 0) GTEST_SKIP() << "ser2net is not installed";
    const std::string tty = (m_dir / "tty").string();
    CChild sim(fennmere::test::SimulatorPath(), {"--link", tty});
    ASSERT_EQ(sim.FirstLine().rfind("/dev/", 0), 0u);
    // The TCP port is taken from the pid, in the range 20000–39999, so concurrent runs are
    // unlikely to clash; raw + 1 is the RFC 2217 port.
    const int raw = 20000 + ::getpid() % 20000;
    // Both ser2net connections use this same connector, to the simulator's tty at 115200 8N1.
    const std::string line = "  connector: serialdev," + tty + ",115200n81,local\n";
    const std::string yaml = Put("ser2net.yaml", "connection: &raw\n  accepter: tcp,127.0.0.1," + std::to_string(raw) +
                                                     "\n" + line + "connection: &rfc\n  accepter: telnet(rfc2217),tcp,"
                                                     "127.0.0.1," + std::to_string(raw + 1) + "\n" + line);
    CChild server(ser2net, {"-n", "-c", yaml, "-P", (m_dir / "ser2net.pid").string()});
    const std::string socketPort = "socket://127.0.0.1:" + std::to_string(raw);
    const std::string rfcPort = "rfc2217://127.0.0.1:" + std::to_string(raw + 1);
    auto fennmere = [](std::vector<std::string> args) {
        args.insert(args.end(), {"--sensors", "/dev/null"});
        return RunCommand(fennmere::test::FennmerePath(), args, 120);
    };
    // ser2net listens a moment after it starts: the first Retrieve waits for it.
    auto direct = fennmere({"retrieve", "--port", tty, "-o", (m_dir / "tty.txt").string()});
    ASSERT_EQ(direct.m_nExit, 0) << direct.m_strErr;
    for (const std::string& port : {socketPort, rfcPort}) {
        const std::string out = (m_dir / "net.txt").string();
        auto run = fennmere({"retrieve", "--port", port, "-o", out});
        // Retries every 100 ms for up to 30 s while ser2net still refuses connections.
        for (int tries = 0; run.m_nExit == 6 && run.m_strErr.find("refused") != std::string::npos && tries < 300;
             ++tries) {
            std::this_thread::sleep_for(100ms);
            run = fennmere({"retrieve", "--port", port, "-o", out});
        }
        ASSERT_EQ(run.m_nExit, 0) << port << ": " << run.m_strErr;
        EXPECT_EQ(ReadFile(out), ReadFile(m_dir / "tty.txt")) << port;
    }

    std::string setup = ReadFile(m_dir / "tty.txt");
    // 14 is the length of "Serial2 115200".
    setup.replace(setup.find("Serial2 115200"), 14, "Serial2 9600");
    const std::string slower = Put("slower.txt", setup);
    // A raw socket cannot change the rate, so a Send that needs a new Serial2 rate is refused with
    // exit 2; RFC 2217 can change it.
    auto refused = fennmere({"send", slower, "--port", socketPort});
    EXPECT_EQ(refused.m_nExit, 2) << refused.m_strErr;
    EXPECT_NE(refused.m_strErr.find("cannot change its rate"), std::string::npos) << refused.m_strErr;
    auto sent = fennmere({"send", slower, "--port", rfcPort});
    EXPECT_EQ(sent.m_nExit, 0) << sent.m_strErr;
    EXPECT_NE(sent.m_strErr.find("sent and verified"), std::string::npos) << sent.m_strErr;
    // After the Send the logger listens at 9600, so the Retrieve must ask for that rate.
    auto after = fennmere({"retrieve", "--port", rfcPort, "--baud", "9600", "-o", (m_dir / "after.txt").string()});
    EXPECT_EQ(after.m_nExit, 0) << after.m_strErr;
    EXPECT_NE(ReadFile(m_dir / "after.txt").find("\nSerial2 9600\r\n"), std::string::npos);
}

// The simulator's own ports, on a link that takes 150 ms each way: the same
// configuration as through the terminal, a Send that backs up and verifies,
// and a server that goes away mid-transfer explained as such.
TEST_F(CliLiveTest, SlowNetworkLinkCarriesTransfersAndExplainsALostServer)
{
    CChild sim(fennmere::test::SimulatorPath(), {"--link", (m_dir / "tty").string()});
    // The simulator prints the address it listens on as its first line.
    CChild slow(fennmere::test::SimulatorPath(), {"--rfc2217", "0", "--net-delay", "150"});
    CChild dropping(fennmere::test::SimulatorPath(), {"--tcp", "0", "--net-delay", "150", "--hangup-after", "5"});
    // slowPort adds 150 ms each way over RFC 2217; droppingPort also hangs up partway through.
    const std::string slowPort = slow.FirstLine(), droppingPort = dropping.FirstLine();
    ASSERT_EQ(slowPort.rfind("rfc2217://127.0.0.1:", 0), 0u) << slowPort;
    ASSERT_EQ(droppingPort.rfind("socket://127.0.0.1:", 0), 0u) << droppingPort;
    ASSERT_FALSE(sim.FirstLine().empty());
    auto fennmere = [](std::vector<std::string> args) {
        args.insert(args.end(), {"--sensors", "/dev/null"});
        return RunCommand(fennmere::test::FennmerePath(), args, 300);
    };
    auto direct = fennmere({"retrieve", "--port", (m_dir / "tty").string(), "-o", (m_dir / "tty.txt").string()});
    ASSERT_EQ(direct.m_nExit, 0) << direct.m_strErr;
    auto far = fennmere({"retrieve", "--port", slowPort, "-o", (m_dir / "far.txt").string()});
    ASSERT_EQ(far.m_nExit, 0) << far.m_strErr;
    EXPECT_EQ(ReadFile(m_dir / "far.txt"), ReadFile(m_dir / "tty.txt"));

    std::string setup = ReadFile(m_dir / "far.txt");
    // 14 is the length of "Name Station 1".
    setup.replace(setup.find("Name Station 1"), 14, "Name Far away");
    // --changes-only sends just the new name, and the Send is still backed up and verified across
    // the slow link.
    auto sent = fennmere({"send", Put("renamed.txt", setup), "--changes-only", "--port", slowPort});
    EXPECT_EQ(sent.m_nExit, 0) << sent.m_strErr;
    EXPECT_NE(sent.m_strErr.find("verified"), std::string::npos) << sent.m_strErr;

    auto lost = fennmere({"retrieve", "--port", droppingPort, "-o", (m_dir / "lost.txt").string()});
    // A server that goes away exits 6 with "was disconnected" and leaves no output file.
    EXPECT_EQ(lost.m_nExit, 6) << lost.m_strErr;
    EXPECT_NE(lost.m_strErr.find("was disconnected"), std::string::npos) << lost.m_strErr;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "lost.txt"));
}

// Three loggers' desired states from a manifest, audited at once; one
// changed behind our back is named with its field.
TEST_F(CliLiveTest, FleetAuditNamesTheLoggerThatDiffersAndTheField)
{
    // Three simulated loggers; the manifest below expects serials 777, 778 and 779.
    CChild sims(fennmere::test::SimulatorPath(), {"--count", "3", "--serial", "777"});
    ASSERT_TRUE(sims.WaitForLines(3));
    std::vector<std::string> ports;
    // Each line of the simulators' output is one port.
    for (std::size_t at = 0, end; (end = sims.Out().find('\n', at)) != std::string::npos; at = end + 1)
        ports.push_back(sims.Out().substr(at, end - at));
    auto fennmere = [](std::vector<std::string> args) {
        args.insert(args.end(), {"--sensors", "/dev/null"});
        return RunCommand(fennmere::test::FennmerePath(), args, 120);
    };
    auto base = fennmere({"retrieve", "--port", ports[0], "-o", (m_dir / "base.txt").string()});
    ASSERT_EQ(base.m_nExit, 0) << base.m_strErr;
    // 778 leaves system.name empty and 779 gives it in quotes; the first audit must still find all
    // three as desired.
    Put("fleet.csv", "serial,base,system.name\r\n777,base.txt,Station 1\r\n778,base.txt,\r\n779,base.txt,\"Station 1\"\r\n");
    auto imported = fennmere({"fleet", "import", (m_dir / "fleet.csv").string()});
    ASSERT_EQ(imported.m_nExit, 0) << imported.m_strErr;
    std::vector<std::string> audit{"fleet", "audit", "--csv"};
    for (const std::string& port : ports) audit.insert(audit.end(), {"--port", port});
    auto same = fennmere(audit);
    EXPECT_EQ(same.m_nExit, 0) << same.m_strOut << same.m_strErr;

    std::string changed = ReadFile(m_dir / "base.txt");
    // 15 is the length of "MeasInterval 60"; only the second logger, 778, is changed.
    changed.replace(changed.find("MeasInterval 60"), 15, "MeasInterval 45");
    auto behind = fennmere({"send", Put("changed.txt", changed), "--changes-only", "--port", ports[1]});
    ASSERT_EQ(behind.m_nExit, 0) << behind.m_strErr;
    auto differs = fennmere(audit);
    EXPECT_EQ(differs.m_nExit, 1) << differs.m_strErr;
    // A CSV row holds the port, serial, result, field, desired value and actual value; the
    // unchanged logger has the three last fields empty.
    EXPECT_NE(differs.m_strOut.find(ports[1] + ",778,differs,system.measInterval,60,45\r\n"), std::string::npos)
        << differs.m_strOut;
    EXPECT_NE(differs.m_strOut.find(ports[2] + ",779,as desired,,,\r\n"), std::string::npos) << differs.m_strOut;
}
