/*
 * Turns the simulator's command-line arguments into a CSimOptions, or into an error message. Each
 * argument is looked up in two tables that are built once on first use. One table holds flags that
 * take no value; the other holds options whose handler parses and range-checks a value, given
 * either as "--name=value" or as the next argument. Parsing stops at the first unknown name,
 * missing value or rejected value. Once every argument has been read, a few checks across options
 * reject combinations that cannot work, and SimUsageText gives the matching help text.
 */
#include "simoptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "ptyport.h"

namespace fennmere {

namespace {

// Accepts only a whole base-10 number with nothing after it, not below minimum and within the
// range of long. value is left untouched on failure. For example, "12ms" stops at 'm', so *end is
// not '\0' and the result is false. Since strtol accepts a sign, "-3" is rejected only by the
// minimum check.
bool ReadInteger(const std::string& text, long minimum, long& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno only on overflow, so it is cleared first; otherwise an older error value
    // would wrongly reject a good number.
    errno = 0;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < minimum) return false;
    value = parsed;
    return true;
}

// Works like ReadInteger but takes a non-negative finite decimal. "inf" and "nan" parse but fail
// isfinite, and "1e400" overflows and sets errno. "0.25" gives 0.25.
bool ReadSeconds(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0) return false;
    value = parsed;
    return true;
}

// Shared by --tcp and --rfc2217, so whichever of the two comes last decides both the protocol and
// the port. A port of 0 is stored as is.
bool ReadListen(CSimOptions& options, EListen protocol, const std::string& text)
{
    long port = 0;
    if (!ReadInteger(text, 0, port) || port > 65535) return false;
    options.m_eListen = protocol;
    options.m_nListenPort = static_cast<int>(port);
    return true;
}

using CValueHandler = std::function<bool(CSimOptions&, const std::string&)>;
using CFlagHandler = std::function<void(CSimOptions&)>;

// A function-local static, so the table is built on the first call and then reused. Each entry
// only sets a bool.
const std::map<std::string, CFlagHandler>& FlagOptions()
{
    static const std::map<std::string, CFlagHandler> flags = {
        {"--help", [](CSimOptions& o) { o.m_bHelp = true; }},
        {"-h", [](CSimOptions& o) { o.m_bHelp = true; }},
        {"--pace", [](CSimOptions& o) { o.m_bPace = true; }},
        {"--silent", [](CSimOptions& o) { o.m_bSilent = true; }},
        {"--noise", [](CSimOptions& o) { o.m_bNoise = true; }},
    };
    return flags;
}

// Each handler stores into the options and returns false to reject the value. Some handlers store
// the text before checking it, but a false return always ends the parse with an error.
const std::map<std::string, CValueHandler>& ValueOptions()
{
    static const std::map<std::string, CValueHandler> values = {
        {"--link",
         [](CSimOptions& o, const std::string& v) {
             o.m_strLink = v;
             return !v.empty();
         }},
        {"--tcp", [](CSimOptions& o, const std::string& v) { return ReadListen(o, EListen::Raw, v); }},
        {"--rfc2217", [](CSimOptions& o, const std::string& v) { return ReadListen(o, EListen::Rfc2217, v); }},
        {"--net-delay",
         [](CSimOptions& o, const std::string& v) {
             long ms = 0;
             // 0 is allowed here; the check at the end of parsing objects to --net-delay only when
             // it is above 0.
             if (!ReadInteger(v, 0, ms) || ms > 60000) return false;
             o.m_nNetDelayMs = static_cast<int>(ms);
             return true;
         }},
        {"--state",
         [](CSimOptions& o, const std::string& v) {
             o.m_strState = v;
             return !v.empty();
         }},
        {"--log",
         [](CSimOptions& o, const std::string& v) {
             o.m_strLog = v;
             return !v.empty();
         }},
        {"--serial",
         [](CSimOptions& o, const std::string& v) {
             o.m_strSerial = v;
             return true;
         }},
        {"--firmware",
         [](CSimOptions& o, const std::string& v) {
             o.m_strFirmware = v;
             return true;
         }},
        {"--baud",
         [](CSimOptions& o, const std::string& v) {
             long rate = 0;
             // The minimum of 1 keeps out rate 0, which the termios mapping uses for "no
             // constant". The rate must then also pass IsStandardBaud.
             if (!ReadInteger(v, 1, rate) || !IsStandardBaud(rate)) return false;
             o.m_nBaud = static_cast<int>(rate);
             return true;
         }},
        {"--mismatch",
         [](CSimOptions& o, const std::string& v) {
             // An exact, case-sensitive match; any other word is rejected.
             if (v == "garbage")
                 o.m_eMismatch = EMismatch::Garbage;
             else if (v == "silence")
                 o.m_eMismatch = EMismatch::Silence;
             else
                 return false;
             return true;
         }},
        {"--data-interval",
         [](CSimOptions& o, const std::string& v) {
             double seconds = 0.0;
             if (!ReadSeconds(v, seconds)) return false;
             // Setting m_fDataInterval at all, even to 0, is what turns live data on, because it
             // is an optional.
             o.m_fDataInterval = seconds;
             return true;
         }},
        {"--data-format",
         [](CSimOptions& o, const std::string& v) {
             if (v == "default")
                 o.m_eDataFormat = EDataFormat::Default;
             else if (v == "csv")
                 o.m_eDataFormat = EDataFormat::Csv;
             else
                 return false;
             return true;
         }},
        {"--columns",
         [](CSimOptions& o, const std::string& v) {
             long n = 0;
             // 0 is accepted, giving data lines with no value fields.
             if (!ReadInteger(v, 0, n) || n > 200) return false;
             o.m_nColumns = static_cast<int>(n);
             return true;
         }},
        {"--note-every",
         [](CSimOptions& o, const std::string& v) {
             long n = 0;
             if (!ReadInteger(v, 0, n) || n > 1000000) return false;
             o.m_nNoteEvery = static_cast<int>(n);
             return true;
         }},
        {"--stop-at",
         [](CSimOptions& o, const std::string& v) {
             // This option can be repeated, and each use appends. An empty value is appended
             // before the false return ends the parse.
             o.m_stopAt.push_back(v);
             return !v.empty();
         }},
        {"--no-ok",
         [](CSimOptions& o, const std::string& v) {
             o.m_noOk.push_back(v);
             return !v.empty();
         }},
        {"--ignore",
         [](CSimOptions& o, const std::string& v) {
             o.m_ignore.push_back(v);
             return !v.empty();
         }},
        {"--split-delay",
         [](CSimOptions& o, const std::string& v) {
             long ms = 0;
             if (!ReadInteger(v, 0, ms) || ms > 60000) return false;
             o.m_nSplitDelayMs = static_cast<int>(ms);
             return true;
         }},
        {"--hangup-after",
         [](CSimOptions& o, const std::string& v) {
             long n = 0;
             // The minimum is 1 because 0 in CSimOptions means never hang up.
             if (!ReadInteger(v, 1, n) || n > 1000000000) return false;
             o.m_nHangupAfter = static_cast<int>(n);
             return true;
         }},
        {"--exit-after-idle", [](CSimOptions& o, const std::string& v) { return ReadSeconds(v, o.m_fExitAfterIdle); }},
        {"--count",
         [](CSimOptions& o, const std::string& v) {
             long n = 0;
             // Bounded to 1..64 loggers. The end-of-parse check also keeps the last logger's TCP
             // port within range.
             if (!ReadInteger(v, 1, n) || n > 64) return false;
             o.m_nCount = static_cast<int>(n);
             return true;
         }},
        {"--seed",
         [](CSimOptions& o, const std::string& v) {
             long seed = 0;
             if (!ReadInteger(v, 0, seed)) return false;
             o.m_nSeed = static_cast<unsigned>(seed);
             return true;
         }},
    };
    return values;
}

// Splits "--name=value" into its two parts; other arguments come back whole.
std::pair<std::string, std::optional<std::string>> SplitInline(const std::string& arg)
{
    // Only arguments starting with "--" are split, and only at the first '='. So "--log=a=b" gives
    // the name "--log" and the value "a=b", while "-h=1" comes back whole and is later reported as
    // unknown. "--link=" gives an empty value, which its handler rejects.
    auto equals = arg.find('=');
    if (arg.rfind("--", 0) != 0 || equals == std::string::npos) return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

}  // namespace

// Returns at the first error, with m_options holding whatever was set up to that point. --help
// does not stop the parse; later arguments are still checked.
CParsedOptions ParseSimOptions(const std::vector<std::string>& args)
{
    CParsedOptions parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto [name, inlineValue] = SplitInline(args[i]);
        // A flag written with an inline value, such as "--pace=1", is not taken as a flag. It then
        // misses in ValueOptions and is reported as unknown.
        if (auto flag = FlagOptions().find(name); flag != FlagOptions().end() && !inlineValue) {
            flag->second(parsed.m_options);
            continue;
        }
        auto option = ValueOptions().find(name);
        if (option == ValueOptions().end()) {
            // The message quotes the whole argument, including any inline value.
            parsed.m_strError = "unknown option " + args[i];
            return parsed;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even if it starts with "-", so "--log
            // --pace" logs to a file named "--pace". The ++i keeps that argument from being read
            // again as an option.
            value = args[++i];
        } else {
            parsed.m_strError = name + " needs a value";
            return parsed;
        }
        // The handler may already have written part of the options before rejecting the value.
        if (!option->second(parsed.m_options, value)) {
            parsed.m_strError = "bad value for " + name + ": '" + value + "'";
            return parsed;
        }
    }
    const CSimOptions& o = parsed.m_options;
    // These checks run only after every argument has been accepted, and only the first one that
    // fails is reported. Example: --tcp 65500 --count 40 gives 65500 + 40 - 1 = 65539, which is
    // past 65535. A listen port of 0 skips the port check.
    if (o.m_eListen != EListen::None && !o.m_strLink.empty())
        parsed.m_strError = "--link names a pseudo-terminal; a TCP port has none";
    else if (o.m_eListen == EListen::None && o.m_nNetDelayMs > 0)
        parsed.m_strError = "--net-delay needs --tcp or --rfc2217";
    else if (o.m_nListenPort > 0 && o.m_nListenPort + o.m_nCount - 1 > 65535)
        parsed.m_strError = "--count runs past port 65535";
    return parsed;
}

std::string SimUsageText()
{
    // The defaults named in this text (115200, the serial number, 2.05, seed 1, garbage) repeat
    // the initialisers in CSimOptions, and the two must be changed together.
    return R"(Usage: fennmere-loggersim [options]

Simulates a data logger on a pseudo-terminal (or a TCP port). Prints the
terminal's device path on the first line of standard output, then serves one
client at a time until SIGINT, SIGTERM or SIGHUP. Clients may close and reopen the device between
sessions; the logger stays in service mode meanwhile.

Device:
  --link PATH            make PATH a symlink to the device (removed at exit)
  --tcp PORT             serve on TCP port PORT of 127.0.0.1 instead, as a
                         serial device server's raw port does (the line's
                         rate stays as it is); 0 takes any free port; the
                         first line of output is the name to connect to
                         ("socket://127.0.0.1:PORT"), and with --count the
                         loggers take PORT, PORT+1, ...
  --rfc2217 PORT         the same with RFC 2217 (telnet COM-PORT-OPTION):
                         the client sets the rate ("rfc2217://127.0.0.1:PORT")
  --net-delay MS         with --tcp or --rfc2217: every byte (and the
                         client's closing) reaches the other end MS
                         milliseconds after it was sent, both ways
  --baud RATE            rate the logger starts at (default 115200); after a
                         "Serial2 <rate>" line it changes to that rate
  --count N              N loggers (1 to 64), each on its own device, printed
                         one path a line; logger K (from 2) has serial
                         number SN+K-1 and its own state, log and link
                         files (FILE.K); every option applies to each
  --mismatch garbage|silence
                         what a client at another rate hears (default garbage)
  --pace                 take as long to send each byte as the rate would
  --state FILE           configuration file: loaded at start when it exists,
                         written (atomically) by SaveConfig
  --serial SN            serial number reported by "?" (default 2105057)
  --firmware VERSION     firmware version reported by "?" (default 2.05)
  --log FILE             record every received line: the client's baud rate
                         ("<client>!=<logger>" when they differ), a tab, and the
                         line with its line end, escaped (\r \n \t \\ \xHH)

Live data (outside service mode, while a client has the device open):
  --data-interval SEC    emit a data line every SEC seconds (fractions allowed;
                         0 = back to back, as fast as the rate allows)
  --data-format default|csv
                         separator space or comma (default: the configured
                         DataFormat)
  --columns N            value fields per line (default: the value columns of
                         the configured outputs)
  --note-every N         a non-data line after every N data lines
  At exit the count of data lines (and bytes, notes included) sent to clients
  at their own rate goes to standard error.

Faults:
  --silent               never answer
  --stop-at CMD          stop answering from the first command starting with CMD
  --no-ok PREFIX         withhold the OK of commands starting with PREFIX
                         (the command is still carried out); repeatable
  --ignore PREFIX        acknowledge configuration lines starting with PREFIX
                         with "OK" but do not store them; repeatable
  --noise                mix control and 8-bit bytes into replies
  --split-delay MS       send each reply in two pieces, MS apart, cutting the
                         closing OK in two
  --hangup-after N       close the device after answering N lines, then exit
  --exit-after-idle SEC  exit when nothing has been received for SEC seconds
  --seed N               seed for noise, garbage and data values (default 1)
  --help                 show this text
)";
}

}  // namespace fennmere
