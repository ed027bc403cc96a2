// fennmere logbook: the configurations kept of every logger, listed, shown
// and restored.
#include <algorithm>
#include <memory>
#include <string>

#include "cli.h"
#include "commandline.h"
#include "config/configdump.h"
#include "logbook/history.h"
#include "logbook/logbook.h"
#ifdef FENNMERE_HAVE_LINK
#include "operations/sendkeeper.h"
#endif

namespace fennmere::cli {

namespace {

// Looks the ID up in a fresh CLogbook and returns the matching entry. If the lookup fails, its
// error text becomes a CFileError, so callers never get an empty entry back.
CLogbookEntry FindEntry(const std::string& id)
{
    CLogbookEntry entry;
    const CFileResult found = CLogbook().Find(id, entry);
    if (!found.m_bOk) throw CFileError(found.m_strError);
    return entry;
}

// This is the bare "logbook" command. Known subcommands are dispatched as CLI11 subcommands, so
// any leftover positional word is an unknown subcommand name and is refused with the list of valid
// ones.
int ListLogbook(const CPositional& positional)
{
    if (!positional.empty()) throw CUsageError("unknown subcommand '" + positional[0] + "' (show, restore, history, init or sync)");
    const CLogbook logbook;
    std::vector<CLogbookLogger> loggers;
    // A failed listing stops the command with the logbook's own error text instead of printing an
    // empty table.
    const CFileResult listed = logbook.List(loggers);
    if (!listed.m_bOk) throw CFileError(listed.m_strError);
    std::string out;
    // An empty logbook gets one sentence naming its folder, so the user can see where entries
    // would be kept.
    if (loggers.empty()) out = "The logbook in " + logbook.Folder() + " holds no entry yet.\n";
    for (const CLogbookLogger& logger : loggers) {
        out += "logger " + logger.m_strSerial + ": " + std::to_string(logger.m_entries.size()) +
               (logger.m_entries.size() == 1 ? " entry" : " entries") + ", last seen " +
               logger.m_entries.front().m_strTime + "\n";
        // Pads every ID in one logger's block to the longest ID of that block, so the time column
        // lines up. For example, IDs "A/1" and "A/10" give width 4, and "A/1" gets one extra
        // space.
        std::size_t width = 0;
        for (const CLogbookEntry& e : logger.m_entries) width = std::max(width, e.m_strId.size());
        for (const CLogbookEntry& e : logger.m_entries) {
            std::string event = e.m_strEvent;
            // Pads the event name to at least 14 characters so the port column lines up. For
            // example, "Send" gets ten trailing spaces, while a name of 14 or more characters is
            // left unchanged.
            event.resize(std::max<std::size_t>(event.size(), 14), ' ');
            out += "  " + e.m_strId + std::string(width - e.m_strId.size(), ' ') + "  " + e.m_strTime + "  " + event +
                   "  " + e.m_strPort + "\n";
        }
    }
    // The listing is built whole in one string and then written in a single call with no output
    // path.
    WriteOutput(std::nullopt, out);
    return kExitOk;
}

}  // namespace

void AddLogbookCommand(CCommandLine& line)
{
    // Registers the bare command with ListLogbook as its handler. The help text here is the main
    // description of the logbook that users see.
    CLI::App& logbook = line.Add("logbook", "list, show or restore the configurations kept of each logger",
                                 {"usage: fennmere logbook\n"
                                  "       fennmere logbook show ID [--json]\n"
                                  "       fennmere logbook history SERIAL\n"
                                  "       fennmere logbook init [--remote URL]\n"
                                  "       fennmere logbook sync\n"
                                  "       fennmere logbook restore ID --port P [--baud B] [--no-backup] [--no-verify]\n"
                                  "                                [--changes-only] [--force]",
                                  "Every Retrieve, default configuration and Send is kept in the logbook as a\n"
                                  "complete configuration file, in a folder per logger serial number:\n"
                                  "$FENNMERE_LOGBOOK, or else $XDG_DATA_HOME/fennmere/logbook\n"
                                  "(~/.local/share/fennmere/logbook). The files are the user's alone.\n"
                                  "\n"
                                  "Without a subcommand: lists the loggers, the one seen last first, and\n"
                                  "their entries, newest first, each with its ID (SERIAL/N).\n"
                                  "\n"
                                  "A logbook made a git repository (init) commits every entry as it is\n"
                                  "written, authored by $FENNMERE_OPERATOR or the user's git identity, and\n"
                                  "its entries get IDs SERIAL/N.CLONE that no other clone gives; sync shares\n"
                                  "them through the remote. A failed commit or sync never stops a transfer.",
                                  "Each entry's file can also be given to send, show, diff and convert."},
                                 ListLogbook);

    // The options of "show" live in a shared_ptr captured by the callback. CLI11 fills them during
    // parsing, which happens after this function has returned.
    struct CShowOptions {
        CSensorsOption m_sensors;
        bool m_bJson = false;
    };
    auto show = std::make_shared<CShowOptions>();
    CLI::App& showApp = line.AddSubcommand(
        logbook, "show", "show ID", "prints the entry's configuration as show does (--json: JSON)",
        [show](const CPositional& positional) {
            ExpectPositional(positional, 1, 1);
            // The sensor options choose the empty document that the entry's file is then opened on
            // top of, in the same way the plain show command reads a file.
            CConfiguration config = show->m_sensors.NewDocument();
            OpenSetupFile(config, FindEntry(positional[0]).m_strPath);
            WriteOutput(std::nullopt, show->m_bJson ? ConfigurationToJson(config) : ConfigurationToText(config));
            return kExitOk;
        });
    // Binds the sensor options and --json to the same shared object that the callback reads.
    show->m_sensors.Declare(showApp);
    showApp.add_flag("--json", show->m_bJson, "print JSON instead of lines");

    auto history = std::make_shared<CSensorsOption>();
    CLI::App& historyApp = line.AddSubcommand(
        logbook, "history", "history SERIAL",
        "lists the logger's entries, newest first, each with the fields that\n"
        "differ from the entry before it (PATH: OLD -> NEW)",
        [history](const CPositional& positional) {
            ExpectPositional(positional, 1, 1);
            std::vector<CHistoryStep> steps;
            // Reads the logger's entries and compares each with the one before it. Each step
            // carries either a read error, the first-entry mark, or a list of changed fields.
            const CFileResult read = LogbookHistory(CLogbook(), positional[0], history->NewDocument(), steps);
            if (!read.m_bOk) throw CFileError(read.m_strError);
            std::string out;
            for (const CHistoryStep& step : steps) {
                const CLogbookEntry& e = step.m_entry;
                out += e.m_strId + "  " + e.m_strTime + "  " + e.m_strEvent + "  " + e.m_strPort + "\n";
                // The cases are checked in order. A read error is reported first, then the first
                // entry, then an empty change list. Any changes that are present are printed one
                // per line underneath.
                if (!step.m_strError.empty()) out += "  cannot be read: " + step.m_strError + "\n";
                else if (step.m_bFirst) out += "  the first entry\n";
                else if (step.m_changes.empty()) out += "  nothing changed\n";
                for (const CFieldDifference& change : step.m_changes) out += "  " + DifferenceLine(change) + "\n";
            }
            WriteOutput(std::nullopt, out);
            return kExitOk;
        });
    history->Declare(historyApp);

    // When --remote is not given, the string stays empty and Init receives it as it is.
    auto remote = std::make_shared<std::string>();
    CLI::App& initApp = line.AddSubcommand(
        logbook, "init", "init [--remote URL]",
        "makes the logbook a git repository; with --remote, takes in the\n"
        "remote's entries (git clone URL, an empty remote is fine) and shares\n"
        "through it from then on",
        [remote](const CPositional& positional) {
            ExpectPositional(positional, 0, 0);
            std::string report;
            // Init fills a report that is printed only on success. A failure becomes a CFileError
            // carrying Init's error text.
            const CFileResult made = CLogbook().Init(*remote, report);
            if (!made.m_bOk) throw CFileError(made.m_strError);
            WriteOutput(std::nullopt, report);
            return kExitOk;
        });
    initApp.add_option("--remote", *remote, "the repository to share through (any URL git takes)")->option_text("URL");
    line.AddSubcommand(logbook, "sync", "sync",
                       "commits what is not committed yet, takes in the remote's entries\n"
                       "and pushes ours (git fetch, rebase, push)",
                       [](const CPositional& positional) {
                           ExpectPositional(positional, 0, 0);
                           std::string report;
                           // Sync reports in the same way as init: a failure becomes a CFileError,
                           // and success prints the report.
                           const CFileResult synced = CLogbook().Sync(report);
                           if (!synced.m_bOk) throw CFileError(synced.m_strError);
                           WriteOutput(std::nullopt, report);
                           return kExitOk;
                       });

    // The restore options are declared on the subcommand below. Port, baud, sensors and the send
    // steps are the same option groups that send uses.
    struct CRestoreOptions {
        CPortOption m_port;
        CBaudOption m_baud;
        CSensorsOption m_sensors;
        CSendStepOptions m_steps;
    };
    auto restore = std::make_shared<CRestoreOptions>();
    CLI::App& restoreApp = line.AddSubcommand(logbook, "restore", "restore ID",
                                              "sends the entry's configuration to the logger on port P,\n"
                                              "completely (alarms and SMS numbers included), with backup\n"
                                              "and verification as send does (--changes-only as well)",
                                              [restore](const CPositional& positional) {
#ifdef FENNMERE_HAVE_LINK
                                                  ExpectPositional(positional, 1, 1);
                                                  CConfiguration config = restore->m_sensors.NewDocument();
                                                  // The panel is set before the entry is looked up.
                                                  // Port and baud usage errors are therefore raised
                                                  // before the logbook is searched.
                                                  SetPanel(config, restore->m_port, restore->m_baud);
                                                  const CLogbookEntry entry = FindEntry(positional[0]);
                                                  OpenSetupFile(config, entry.m_strPath);
                                                  // The entry is then prepared for restoring and
                                                  // passed to the same SendSafely that send uses. The
                                                  // last argument is false, so no alarm-reset warning
                                                  // is printed, because a logbook entry is not treated
                                                  // as a setup file.
                                                  PrepareRestore(config);
                                                  return SendSafely(restore->m_port, restore->m_steps, config,
                                                                    ELogbookEvent::Restore, false);
#else
            (void)positional;
            // In builds without FENNMERE_HAVE_LINK, restore is still registered, but using it is a
            // usage error.
            throw CUsageError("this build has no serial link: restore cannot be used");
#endif
                                              });
    restore->m_port.Declare(restoreApp);
    restore->m_baud.Declare(restoreApp);
    restore->m_sensors.Declare(restoreApp);
    restore->m_steps.Declare(restoreApp);
}

}  // namespace fennmere::cli
