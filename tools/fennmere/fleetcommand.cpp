// fennmere fleet: the configuration each logger should hold, kept in the
// logbook (and its repository): set one, import many from a manifest, show
// and list them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "commandline.h"
#include "config/configdump.h"
#include "config/setupfile.h"
#include "config/text.h"
#include "logbook/fleet.h"
#ifdef FENNMERE_HAVE_LINK
#include <nlohmann/json.hpp>

#include "link/clock.h"
#include "link/retrieve.h"
#include "multiport.h"
#include "operations/keeping.h"
#endif

namespace fennmere::cli {

namespace {

namespace fs = std::filesystem;

// RFC 4180: fields split at commas, quoted ones may hold commas, quotes
// (doubled) and line ends; CR LF or LF ends a record. Throws on a quote
// left open.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text, const std::string& path)
{
    // Starts with one empty record so that endField always has a back() to append to; each line
    // end later opens the next record.
    std::vector<std::vector<std::string>> records(1);
    std::string field;
    // quoted is true while inside a quoted field. wasQuoted marks that the current field opened
    // with a quote, so a later quote in that field stays literal, and an empty quoted field ("")
    // still counts as a field at the end of the text.
    bool quoted = false, wasQuoted = false;
    // Moves the field into the current record, then clears it, because a moved-from string is
    // valid but its contents are unspecified.
    auto endField = [&] {
        records.back().push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes yields one quote and skips its partner: "a""b" becomes
            // a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                // A lone quote closes the quoting. Characters after it up to the next comma are
                // appended unquoted, so "ab"c reads as abc.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            // CR LF is taken as one line end. A lone CR or a lone LF also ends the record.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endField();
            // A new record follows every line end, the last one included; the blank records this
            // leaves at the end are dropped below.
            records.emplace_back();
        } else {
            field += c;
        }
    }
    // Text that ends inside quotes cannot be split reliably, so the whole file is refused.
    if (quoted) throw CFileError(path + ": a quoted field is not closed");
    // Flushes the last field when the text does not end with a line end. This covers pending text,
    // an empty quoted field, or a record that already has fields: "a,b" gives [a, b] and "a,"
    // gives [a, ""].
    if (!field.empty() || wasQuoted || !records.back().empty()) endField();
    // Drops trailing records that are empty or hold one empty field, such as those left by
    // "x\n\n". Blank lines in the middle stay as records, and Import then rejects them for their
    // field count.
    while (!records.empty() && records.back().size() <= 1 && (records.back().empty() || records.back()[0].empty()))
        records.pop_back();
    return records;
}

// Reads the whole file through ReadInputFile and turns a failed read into a CFileError carrying
// its message.
std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    const CFileResult read = ReadInputFile(path, bytes);
    if (!read.m_bOk) throw CFileError(read.m_strError);
    return bytes;
}

// A desired state from a setup file or a complete file.
CDesiredState FromFile(const CSensorsOption& sensors, const std::string& serial, const std::string& path)
{
    CDesiredState state;
    state.m_strSerial = serial;
    // Starts from a new document so that the sensor definitions are in place before the file is
    // read over them.
    state.m_config = sensors.NewDocument();
    // The source is CompleteFile when OpenSetupFile returns true and SetupFile otherwise; it
    // decides what the fleet compares for this logger.
    state.m_eSource = OpenSetupFile(state.m_config, path) ? EConfigSource::CompleteFile : EConfigSource::SetupFile;
    return state;
}

void Record(const CFleet& fleet, const CDesiredState& state)
{
    std::string warning;
    // Set may report a warning without failing. The warning goes to stderr and the command carries
    // on; only a failed result throws.
    const CFileResult set = fleet.Set(state.m_strSerial, state.m_config, state.m_eSource, &warning);
    if (!set.m_bOk) throw CFileError(set.m_strError);
    if (!warning.empty()) std::fprintf(stderr, "fennmere: warning: %s\n", warning.c_str());
}

std::string CheckSerial(const std::string& serial)
{
    // Rejects an empty serial and one holding a quote, a backslash, CR or LF. The serial is
    // returned unchanged so the check can wrap an argument inline.
    if (serial.empty() || serial.find_first_of("\"\\\r\n") != std::string::npos)
        throw CUsageError("'" + serial + "' is not a serial number");
    return serial;
}

int Import(const CSensorsOption& sensors, const std::string& manifest)
{
    const auto records = ReadCsv(ReadWhole(manifest), manifest);
    // A file of blank lines only is also empty here, since ReadCsv drops trailing blank records.
    if (records.empty()) throw CFileError(manifest + ": the manifest is empty");
    const std::vector<std::string>& header = records[0];
    // Columns are found by exact, case-sensitive name. If a name repeats, its last column wins.
    int serialColumn = -1, baseColumn = -1;
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (header[c] == "serial") serialColumn = static_cast<int>(c);
        if (header[c] == "base") baseColumn = static_cast<int>(c);
    }
    if (serialColumn < 0 || baseColumn < 0)
        throw CFileError(manifest + ": the first row must name the columns 'serial' and 'base'");
    // Every row is checked before anything is recorded: a manifest with a
    // fault records nothing.
    std::vector<CDesiredState> states;
    // Relative base paths resolve against the manifest's folder. For a bare "m.csv" the parent
    // path is empty, so folder / base is base itself, relative to the working directory.
    const fs::path folder = fs::path(manifest).parent_path();
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& row = records[r];
        // Rows count records, header included, so records[1] is row 2. A quoted cell holding a
        // line end does not shift this count.
        const std::string where = manifest + ", row " + std::to_string(r + 1);
        // Every row must have exactly as many fields as the header, so a missing or extra comma
        // stops the import.
        if (row.size() != header.size())
            throw CFileError(where + ": " + std::to_string(row.size()) + " fields, the first row has " +
                             std::to_string(header.size()));
        const std::string serial = row[static_cast<std::size_t>(serialColumn)];
        if (serial.empty() || serial.find_first_of("\"\\") != std::string::npos)
            throw CFileError(where + ": '" + serial + "' is not a serial number");
        fs::path base = row[static_cast<std::size_t>(baseColumn)];
        if (base.is_relative()) base = folder / base;
        // Reading the base can throw. The throw leaves the loop before anything is recorded.
        CDesiredState state = FromFile(sensors, serial, base.string());
        // The remaining columns override the base in column order through SetFlatField, keyed by
        // the header's flat path. An empty cell keeps the base's value.
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (static_cast<int>(c) == serialColumn || static_cast<int>(c) == baseColumn || row[c].empty()) continue;
            std::string error;
            if (!SetFlatField(state.m_config, header[c], row[c], error)) throw CFileError(where + ": " + error);
        }
        states.push_back(std::move(state));
    }
    // The fleet is opened only after every row has been read and checked. States are then recorded
    // in manifest order.
    CFleet fleet{CLogbook()};
    for (const CDesiredState& state : states) Record(fleet, state);
    // Prints "1 logger" or "3 loggers" according to the count.
    std::printf("recorded the desired state of %zu logger%s\n", states.size(), states.size() == 1 ? "" : "s");
    return kExitOk;
}

#ifdef FENNMERE_HAVE_LINK
// One instance is shared by the option declarations and the audit callback, so values parsed by
// CLI11 are the ones Audit reads.
struct CAuditOptions {
    CPortOption m_port;
    CBaudOption m_baud;
    CSensorsOption m_sensors;
    bool m_bJson = false;
    bool m_bCsv = false;
};

std::string CsvField(const std::string& text)
{
    // Only text holding a comma, quote, CR or LF is quoted, and its quotes are doubled: a"b
    // becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Reads the logger on every port and compares it with its desired state.
int Audit(const CAuditOptions& o)
{
    // The two flags are declared independently, so their exclusion is checked here, before any
    // port is opened.
    if (o.m_bJson && o.m_bCsv) throw CUsageError("--json and --csv exclude each other");
    // The sensor definitions and panel settings are set up once and copied for each port below.
    CConfiguration config = o.m_sensors.NewDocument();
    SetPanel(config, o.m_port, o.m_baud);
    const CFleet fleet{CLogbook()};
    // The CSV header is printed once, before any port's rows.
    if (o.m_bCsv) std::printf("port,serial,result,field,desired,held\r\n");
    const int code = RunOnEveryPort(
        o.m_port,
        [&](CPortRun& run, CPortIo& io, CTransferObserver& observer, const CCancelToken& cancel) {
            // Each port works on its own copy, so setting its COM port does not touch the shared
            // configuration or another port's run.
            CConfiguration own = config;
            own.m_panel.m_strComPort = WidenLatin1(run.m_strPort);
            // The reading is kept in the logbook as it is retrieved. Its report sets the exit
            // status, which the comparison below may replace.
            CRetrieveResult read = RetrieveAndKeep(io, CSystemClock::Instance(), own, observer, &cancel, ConsoleKeeping());
            run.m_report = read.m_report;
            run.m_nExit = ExitFor(run.m_report);
            std::vector<CFieldDifference> differences;
            std::string serial;
            // The serial lookup and the comparison happen only when a configuration was read.
            // Otherwise m_strResult stays empty and the line reports "failed:" with the transfer's
            // message.
            if (read.m_config) {
                run.m_strSerial = read.m_config->m_system.m_strSerialNumber;
                run.m_strName = read.m_config->m_system.m_strName;
                serial = NarrowLatin1(run.m_strSerial);
                CDesiredState state;
                bool found = false;
                const CFileResult got = fleet.Get(serial, own, state, found);
                if (!got.m_bOk) {
                    run.m_nExit = kExitFile;
                    run.m_strResult = got.m_strError;
                } else if (!found) {
                    // A missing desired state exits with 1, the same as a difference, so scripts
                    // can treat both as "not as desired".
                    run.m_nExit = 1;
                    run.m_strResult = "no desired state";
                } else {
                    differences = CFleet::Differences(state, *read.m_config);
                    run.m_nExit = differences.empty() ? kExitOk : 1;
                    run.m_strResult = differences.empty() ? "as desired" : "differs";
                }
            }
            const std::string result = run.m_strResult.empty() ? "failed: " + run.m_report.m_strMessage : run.m_strResult;
            // The values as diff --json gives them: a text as a string, a number as a number.
            nlohmann::json values = nlohmann::json::parse(DifferencesToJson(differences));
            if (o.m_bJson) {
                nlohmann::json line = {{"port", run.m_strPort}, {"serial", serial}, {"result", result}};
                line["differences"] = values;
                run.m_strOutput = line.dump() + "\n";
            } else if (o.m_bCsv) {
                const auto text = [](const nlohmann::json& value) {
                    return value.is_string() ? value.get<std::string>() : value.dump();
                };
                const std::string head = CsvField(run.m_strPort) + "," + CsvField(serial) + "," + CsvField(result);
                // A port with no differences still gets one row, with the field, desired and held
                // columns empty. Otherwise there is one row per difference, each repeating port,
                // serial and result.
                run.m_strOutput = differences.empty() ? head + ",,,\r\n" : "";
                for (const nlohmann::json& d : values)
                    run.m_strOutput += head + "," + CsvField(text(d["field"])) + "," + CsvField(text(d["old"])) + "," +
                                       CsvField(text(d["new"])) + "\r\n";
            } else {
                // "-" stands in for the serial when no configuration was read.
                run.m_strOutput = run.m_strPort + "  " + (serial.empty() ? "-" : serial) + "  " + result + "\n";
                for (const CFieldDifference& d : differences) run.m_strOutput += "  " + DifferenceLine(d) + "\n";
            }
        },
        stderr);
    return code;
}
#endif

}  // namespace

void AddFleetCommand(CCommandLine& line)
{
    CLI::App& fleet = line.Add(
        "fleet", "the configuration each logger should hold: set, import, show, list",
        {"usage: fennmere fleet set SERIAL FILE\n"
         "       fennmere fleet import MANIFEST.csv\n"
         "       fennmere fleet show SERIAL [--json]\n"
         "       fennmere fleet list\n"
         "       fennmere fleet audit --port P [--port Q ...] [--json | --csv]",
         "The desired state of each logger is kept in the logbook's folder (.fleet),\n"
         "committed like the entries when the logbook is a git repository, so that\n"
         "every technician's clone holds the same after fennmere logbook sync. A\n"
         "state set from a setup file desires what such a file carries; one set\n"
         "from a complete configuration file (show --json) desires everything a\n"
         "Retrieve reads.\n"
         "\n"
         "A manifest is a CSV table (RFC 4180) whose first row names its columns:\n"
         "'serial' (the logger's serial number), 'base' (a setup file or complete\n"
         "file, relative to the manifest's folder) and any number of fields by the\n"
         "flat paths fennmere show prints (system.name, smsNumbers[1], ...), whose\n"
         "values override the base for that logger; an empty cell keeps the base's\n"
         "value. A manifest with any fault records nothing.",
         ""},
        [](const CPositional& positional) -> int {
            // The fleet command itself does nothing. Any positional argument that reaches it is an
            // unknown subcommand, and none at all asks for one.
            if (!positional.empty())
                throw CUsageError("unknown subcommand '" + positional[0] + "' (set, import, show or list)");
            throw CUsageError("name a subcommand: set, import, show, list or audit");
        });

    // The options live in shared_ptrs captured by the callbacks, so the storage CLI11 writes into
    // outlives this function.
    auto sensors = std::make_shared<CSensorsOption>();
    CLI::App& setApp = line.AddSubcommand(fleet, "set", "set SERIAL FILE",
                                          "records FILE (a setup file or a complete file) as what\n"
                                          "logger SERIAL should hold",
                                          [sensors](const CPositional& positional) {
                                              ExpectPositional(positional, 2, 2);
                                              Record(CFleet{CLogbook()},
                                                     FromFile(*sensors, CheckSerial(positional[0]), positional[1]));
                                              return kExitOk;
                                          });
    // The options are declared after AddSubcommand because they need the app it returns.
    sensors->Declare(setApp);

    auto importSensors = std::make_shared<CSensorsOption>();
    CLI::App& importApp = line.AddSubcommand(fleet, "import", "import MANIFEST.csv",
                                             "records the desired state of every logger of the manifest",
                                             [importSensors](const CPositional& positional) {
                                                 ExpectPositional(positional, 1, 1);
                                                 return Import(*importSensors, positional[0]);
                                             });
    importSensors->Declare(importApp);

    struct CShowOptions {
        CSensorsOption m_sensors;
        bool m_bJson = false;
    };
    auto show = std::make_shared<CShowOptions>();
    CLI::App& showApp = line.AddSubcommand(
        fleet, "show", "show SERIAL", "prints logger SERIAL's desired state as show does (--json: JSON)",
        [show](const CPositional& positional) {
            ExpectPositional(positional, 1, 1);
            CDesiredState state;
            bool found = false;
            // The new document supplies the sensor definitions that the stored state is read
            // against. The serial is used as typed, without CheckSerial.
            const CFileResult read = CFleet{CLogbook()}.Get(positional[0], show->m_sensors.NewDocument(), state, found);
            if (!read.m_bOk) throw CFileError(read.m_strError);
            // A serial with no desired state is a file error that names the logbook folder
            // searched.
            if (!found) throw CFileError("no desired state of logger " + positional[0] + " in " + CLogbook().Folder());
            WriteOutput(std::nullopt, show->m_bJson ? ConfigurationToJson(state.m_config)
                                                    : ConfigurationToText(state.m_config));
            return kExitOk;
        });
    show->m_sensors.Declare(showApp);
    showApp.add_flag("--json", show->m_bJson, "print JSON instead of lines");

    auto audit = std::make_shared<CAuditOptions>();
    CLI::App& auditApp = line.AddSubcommand(
        fleet, "audit", "audit --port P [--port Q ...] [--json | --csv]",
        "reads the logger on every port (at once) and says of each whether it is\n"
        "\"as desired\", \"differs\" (and in which fields: desired -> held), has \"no\n"
        "desired state\", or what failed; each reading is kept in the logbook.\n"
        "--json: one JSON object a line, its differences as diff --json gives\n"
        "them (old: desired, new: held); --csv: a row per field that differs.\n"
        "Exit status 0 when every logger is as desired, 1 when one differs or has\n"
        "no desired state, otherwise the first failing port's transfer status",
        [audit](const CPositional& positional) {
            // Ports come only from --port, so any positional argument is a usage error.
            ExpectPositional(positional, 0, 0);
#ifdef FENNMERE_HAVE_LINK
            return Audit(*audit);
#else
            // Without the link, the options are still declared so that help stays the same, but
            // running audit is a usage error.
            throw CUsageError("this build has no serial link: audit cannot be used");
#endif
        });
    audit->m_port.Declare(auditApp);
    audit->m_baud.Declare(auditApp);
    audit->m_sensors.Declare(auditApp);
    auditApp.add_flag("--json", audit->m_bJson, "one JSON object a line");
    auditApp.add_flag("--csv", audit->m_bCsv, "CSV: port, serial, result, field, desired, held");

    line.AddSubcommand(fleet, "list", "list", "lists the loggers that have a desired state",
                       [](const CPositional& positional) {
                           ExpectPositional(positional, 0, 0);
                           std::vector<std::string> serials;
                           const CFileResult listed = CFleet{CLogbook()}.List(serials);
                           if (!listed.m_bOk) throw CFileError(listed.m_strError);
                           std::string out;
                           for (const std::string& serial : serials) out += serial + "\n";
                           // An empty fleet prints a sentence to standard output instead of
                           // nothing, and still exits 0.
                           if (serials.empty()) out = "No logger has a desired state yet.\n";
                           WriteOutput(std::nullopt, out);
                           return kExitOk;
                       });
}

}  // namespace fennmere::cli
