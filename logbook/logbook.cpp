/*
 * Keeps each logger's configurations as JSON files, one folder per escaped serial number. Every
 * file name carries the entry's number, an optional clone tag, a compact UTC time, the escaped
 * event and the escaped port, so List and Find read names only and never open a file. Record
 * serializes the configuration and hands WriteInPrivateFolder a callback that turns the names
 * already present into the next number, then commits the file when the logbook is a repository.
 * List and Find both go through ListFolder and ParseEntryName, so an entry's id is always built by
 * EntryId from the same parsed parts. Encode and Decode are inverse percent-escapes, and
 * IsFolderName admits only names shaped like LogbookFolderName's output before a folder is
 * touched.
 */
#include "logbook.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "config/configdump.h"
#include "gitlogbook.h"
#include "privatefile.h"

namespace fennmere {

namespace fs = std::filesystem;

namespace {

// An entry's file name carries everything the listing shows, so that a
// listing reads no file: "000007_20261209T231500Z_send_%2Fdev%2FttyUSB0.json".
constexpr std::string_view kSuffix = ".json";

// Characters that pass through Encode and LogbookFolderName unescaped. '_' is excluded because
// ParseEntryName splits an entry name at '_', so an encoded event or port must not contain one.
bool Plain(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
           ch == '-';
}

// Writes every byte that is not Plain as '%' and two uppercase hex digits, e.g. "/dev/ttyUSB0"
// becomes "%2Fdev%2FttyUSB0" and '_' becomes %5F. '%' is escaped as well, so Decode gives back the
// exact text.
std::string Encode(std::string_view text)
{
    std::string out;
    for (char ch : text) {
        if (Plain(ch)) {
            out += ch;
        } else {
            char escape[4];
            // The cast to unsigned char stops a byte above 0x7F from sign-extending into more hex
            // digits than the four-byte buffer holds ('%', two digits, NUL).
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(ch));
            out += escape;
        }
    }
    return out;
}

// Accepts both cases, although Encode writes only uppercase; -1 tells Decode the escape is
// malformed.
int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Returns false on a '%' that is not followed by two hex digits, e.g. "%4" at the end or "%G1", so
// ParseEntryName rejects the whole name; out then holds only the part decoded so far.
bool Decode(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // i + 2 >= size means fewer than two characters follow the '%'.
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
        out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        // Skips the two digits just consumed; the loop's ++i then moves past the escape.
        i += 2;
    }
    return true;
}

// Both forms come from the same now, so a file name and its JSON carry the same second. The
// compact form has no ':' and goes into file names; the other goes into the JSON and m_strTime.
// gmtime_s and gmtime_r fill the local tm rather than a shared static one.
std::string UtcText(std::time_t now, bool compact)
{
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, compact ? "%Y%m%dT%H%M%SZ" : "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// An unset variable yields "", so callers treat unset and empty alike.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The longest folder name LogbookFolderName gives, well below any file
// system's limit, with room left for the entries' names.
constexpr std::size_t kFolderNameMax = 64;
// The folder for an empty serial number; a serial number that really is "unknown" gets its first
// letter escaped so it never lands here.
constexpr std::string_view kNoSerial = "unknown";

// Only uppercase, because LogbookFolderName writes uppercase escapes; a lowercase escape fails
// IsFolderName.
bool IsUpperHex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

// A name LogbookFolderName gives or gave before it escaped ('a_b', '.x'):
// nothing that leaves the logbook nor names it.
bool IsFolderName(std::string_view name)
{
    // "." and ".." would name the logbook itself or its parent.
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // '~' is allowed because it starts the hash tail of a shortened name. Any other character
        // that is not Plain, such as '/', makes the name fail.
        if (Plain(name[i]) || name[i] == '_' || name[i] == '~') continue;
        if (name[i] != '%') return false;
        // "%uXXXXXXXX" has eight digits after the 'u', "%XX" has two. For example, "a%41" at i = 1
        // checks positions 2 and 3 and then moves i to 3.
        const std::size_t digits = i + 1 < name.size() && name[i + 1] == 'u' ? 8 : 2;
        const std::size_t first = i + 1 + (digits == 8 ? 1 : 0);
        // An escape cut off at the end of the name fails instead of reading past it.
        if (first + digits > name.size()) return false;
        for (std::size_t k = first; k < first + digits; ++k)
            if (!IsUpperHex(name[k])) return false;
        i = first + digits - 1;
    }
    return true;
}

// Appends every file whose name parses, filling the serial, id and path that the name alone cannot
// give; temporary or foreign files are skipped. Callers pass an empty vector, and on an iteration
// error, error names the folder.
bool ListFolder(const fs::path& folder, const std::string& serial, std::vector<CLogbookEntry>& entries,
                std::string& error)
{
    std::error_code failed;
    // The error_code overloads make an unreadable folder end the loop with failed set instead of
    // throwing.
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        CLogbookEntry entry;
        if (!ParseEntryName(it->path().filename().string(), entry)) continue;
        entry.m_strSerial = serial;
        entry.m_strId = EntryId(entry);
        entry.m_strPath = it->path().string();
        entries.push_back(std::move(entry));
    }
    if (failed) {
        error = folder.string() + ": " + failed.message();
        return false;
    }
    // Newest first; numbers given in two clones at once by their time.
    std::sort(entries.begin(), entries.end(), [](const CLogbookEntry& a, const CLogbookEntry& b) {
        // The clone tag is compared last, so entries that share both number and time still sort
        // the same way every time.
        if (a.m_nNumber != b.m_nNumber) return a.m_nNumber > b.m_nNumber;
        return a.m_strTime != b.m_strTime ? a.m_strTime > b.m_strTime : a.m_strClone > b.m_strClone;
    });
    return true;
}

// Clears m_bOk and returns a copy, so a caller can fill m_strError and write return
// Failed(result).
CFileResult Failed(CFileResult& result)
{
    result.m_bOk = false;
    return result;
}

}  // namespace

// Exactly eight lowercase hex digits; an uppercase tag is not a clone tag.
bool IsCloneTag(std::string_view tag)
{
    return tag.size() == 8 && tag.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// For example, serial "778", number 7 and clone "0a1b2c3d" give "778/7.0a1b2c3d"; without a clone
// it is "778/7". Find matches ids by equality, so this is the only format it accepts.
std::string EntryId(const CLogbookEntry& entry)
{
    return entry.m_strSerial + "/" + std::to_string(entry.m_nNumber) +
           (entry.m_strClone.empty() ? std::string() : "." + entry.m_strClone);
}

// "000007_20261209T231500Z_send_PORT.json" -> its parts; false for any
// other name (a temporary file, something the user put there).
bool ParseEntryName(const std::string& name, CLogbookEntry& entry)
{
    // The name must end in ".json" and have something before it.
    if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - kSuffix.size());
    const std::size_t a = stem.find('_');
    const std::size_t b = a == std::string::npos ? a : stem.find('_', a + 1);
    const std::size_t c = b == std::string::npos ? b : stem.find('_', b + 1);
    // a, b and c are the first three '_'. Without c the name has fewer than four parts. a == 0
    // means an empty number. a > 18 exceeds the longest number part: 9 digits, '.' and an 8-digit
    // tag.
    if (c == std::string::npos || a == 0 || a > 18) return false;
    // "000007" or, in a repository, "000007.CLONE": the clone's tag keeps
    // numbers given in two clones at once apart.
    std::string number = stem.substr(0, a);
    entry.m_strClone.clear();
    if (const std::size_t dot = number.find('.'); dot != std::string::npos) {
        entry.m_strClone = number.substr(dot + 1);
        number.resize(dot);
        if (!IsCloneTag(entry.m_strClone)) return false;
    }
    // At most nine digits, so atoi stays within int (999999999).
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string time = stem.substr(a + 1, b - a - 1);  // 20261209T231500Z
    // Only the length and the positions of 'T' and 'Z' are checked; the digits are taken as they
    // are.
    if (time.size() != 16 || time[8] != 'T' || time[15] != 'Z') return false;
    std::string event;
    // The port is everything after the third '_'; both decodes must succeed or the name is not an
    // entry.
    if (!Decode(stem.substr(b + 1, c - b - 1), event) || !Decode(stem.substr(c + 1), entry.m_strPort)) return false;
    entry.m_nNumber = std::atoi(number.c_str());
    entry.m_strTime = time.substr(0, 4) + "-" + time.substr(4, 2) + "-" + time.substr(6, 2) + "T" +
                      time.substr(9, 2) + ":" + time.substr(11, 2) + ":" + time.substr(13, 2) + "Z";
    entry.m_strEvent = std::move(event);
    // Number 0 is rejected, so the first entry is 1, which is what newName gives when no name
    // parses.
    return entry.m_nNumber > 0;
}

// The order is FENNMERE_LOGBOOK as given, then XDG_DATA_HOME, then LOCALAPPDATA on Windows or HOME
// plus .local/share elsewhere, then the current directory. Only the last three get
// fennmere/logbook appended.
std::string CLogbook::DefaultFolder()
{
    if (std::string named = Environment("FENNMERE_LOGBOOK"); !named.empty()) return named;
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty()) {
#ifdef _WIN32
        data = Environment("LOCALAPPDATA");
#else
        data = Environment("HOME");
        if (!data.empty()) data += "/.local/share";
#endif
    }
    if (data.empty()) data = ".";
    return (fs::path(data) / "fennmere" / "logbook").string();
}

std::string LogbookFolderName(const CText& serialNumber)
{
    if (serialNumber.empty()) return std::string(kNoSerial);
    std::string name;
    // cut moves only at character boundaries and only while the name is at most 47 bytes (64 -
    // 17), so the 17-byte tail ('~' and 16 digits) always fits: 47 + 17 = 64.
    std::size_t cut = 0;  // where a name too long is cut: never inside an escape
    for (const wchar_t ch : serialNumber) {
        const auto code = static_cast<std::uint32_t>(ch);
        char escape[16];
        // A leading '.' is escaped so that no folder is hidden or named "." or "..". '_' stays as
        // it is, because folder names are never split.
        if (code < 0x80 && (Plain(static_cast<char>(code)) || code == '_') && !(name.empty() && code == '.')) {
            name += static_cast<char>(code);
        } else {
            // No logger sends a character above Latin-1; one typed in still
            // gets a folder of its own.
            std::snprintf(escape, sizeof escape, code <= 0xFF ? "%%%02X" : "%%u%08X", static_cast<unsigned>(code));
            name += escape;
        }
        if (name.size() <= kFolderNameMax - 17) cut = name.size();
    }
    // Keeps a logger whose serial number is "unknown" out of the folder used for an empty serial
    // number.
    if (name == kNoSerial) name.replace(0, 1, "%75");
    // A name of up to 64 bytes is kept whole, with no hash.
    if (name.size() <= kFolderNameMax) return name;
    // A logger can send a serial number longer than a file name may be; its
    // folder keeps the beginning, told apart by a hash of the whole name.
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    // The hash runs over the whole escaped name, so two long serial numbers that share their first
    // 47 bytes still get different tails.
    for (const char ch : name) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llX", static_cast<unsigned long long>(hash));
    return name.substr(0, cut) + tail;
}

// Values outside the enum give "unknown".
const char* LogbookEventName(ELogbookEvent event)
{
    switch (event) {
    case ELogbookEvent::Retrieve: return "retrieve";
    case ELogbookEvent::DefaultConfig: return "default-config";
    case ELogbookEvent::BeforeSend: return "before-send";
    case ELogbookEvent::Send: return "send";
    case ELogbookEvent::Restore: return "restore";
    case ELogbookEvent::Verify: return "verify";
    }
    return "unknown";
}

// The warning is cleared first, so it is empty whenever the write fails. A single time value feeds
// the JSON, the file name, the commit message and recorded->m_strTime.
CFileResult CLogbook::Record(const CConfiguration& config, ELogbookEvent kind, std::string_view port,
                             CLogbookEntry* recorded, std::string* warning) const
{
    const std::string_view event = LogbookEventName(kind);
    CFileResult result;
    if (warning != nullptr) warning->clear();
    const std::string serial = LogbookFolderName(config.m_system.m_strSerialNumber);
    const std::time_t now = std::time(nullptr);
    const std::string time = UtcText(now, false);
    const std::string bytes = ConfigurationToJson(config, {{"time", time},
                                                           {"event", std::string(event)},
                                                           {"port", std::string(port)},
                                                           {"version", kProgramVersion}});
    // In a repository the number carries this clone's tag.
    const bool repository = IsRepository();
    // Only a repository tags numbers; outside one, names have no '.' part and ids have no clone.
    std::string clone;
    if (repository) clone = CloneTag(m_strFolder);
    // Everything after the number, e.g. "_20261209T231500Z_send_%2Fdev%2FttyUSB0.json" outside a
    // repository.
    const std::string rest = (clone.empty() ? "" : "." + clone) + "_" + UtcText(now, true) + "_" + Encode(event) +
                             "_" + Encode(port) + std::string(kSuffix);
    // Takes the highest number among the names that parse, adds one and pads it to six digits. For
    // example, names numbered 6 and 7.0a1b2c3d give "000008" + rest; other clones' numbers count
    // too.
    const auto newName = [&rest](const std::vector<std::string>& names) {
        int last = 0;
        for (const std::string& name : names) {
            CLogbookEntry entry;
            if (ParseEntryName(name, entry)) last = std::max(last, entry.m_nNumber);
        }
        char number[16];
        std::snprintf(number, sizeof number, "%06d", last + 1);
        return number + rest;
    };
    std::string path;
    std::string amiss;
    // On failure WriteInPrivateFolder has already put the reason in result.m_strError.
    if (!WriteInPrivateFolder(m_strFolder, serial, bytes, newName, path, result.m_strError, amiss))
        return Failed(result);
    // A commit that fails leaves the entry kept: the next sync commits it.
    if (repository) {
        const std::string name = fs::path(path).filename().string();
        const std::string failed =
            CommitEntry(m_strFolder, serial + "/" + name,
                        std::string(event) + " of logger " + serial + " on " + std::string(port) + ", " + time);
        // Commit trouble joins any earlier note with "; ", and the call still succeeds.
        if (!failed.empty()) amiss += (amiss.empty() ? "" : "; ") + ("the entry is kept but not committed: " + failed);
    }
    if (warning != nullptr) *warning = std::move(amiss);
    if (recorded != nullptr) {
        // Fills the same fields ListFolder would, so recorded->m_strId is an id Find accepts.
        ParseEntryName(fs::path(path).filename().string(), *recorded);
        recorded->m_strSerial = serial;
        recorded->m_strId = EntryId(*recorded);
        recorded->m_strPath = path;
        recorded->m_strTime = time;
    }
    return result;
}

CFileResult CLogbook::List(std::vector<CLogbookLogger>& loggers) const
{
    CFileResult result;
    std::string& error = result.m_strError;
    loggers.clear();
    std::error_code failed;
    // A logbook that does not exist yet is an empty, successful listing; only an error while
    // checking fails.
    if (!fs::exists(m_strFolder, failed)) {
        if (failed) error = m_strFolder + ": " + failed.message();
        return failed ? Failed(result) : result;
    }
    for (fs::directory_iterator it(m_strFolder, failed), end; !failed && it != end; it.increment(failed)) {
        // A link may lead anywhere: the logbook neither writes nor lists through one.
        if (!IsRealFolder(it->path().string())) continue;
        CLogbookLogger logger;
        logger.m_strSerial = it->path().filename().string();
        // One unreadable logger folder fails the whole listing.
        if (!ListFolder(it->path(), logger.m_strSerial, logger.m_entries, error)) return Failed(result);
        // Folders with no parseable entry are left out, which also makes front() in the sort below
        // valid.
        if (!logger.m_entries.empty()) loggers.push_back(std::move(logger));
    }
    if (failed) {
        error = m_strFolder + ": " + failed.message();
        return Failed(result);
    }
    // The logger seen last first; the time texts sort as times.
    std::sort(loggers.begin(), loggers.end(), [](const CLogbookLogger& a, const CLogbookLogger& b) {
        const std::string& ta = a.m_entries.front().m_strTime;
        const std::string& tb = b.m_entries.front().m_strTime;
        return ta != tb ? ta > tb : a.m_strSerial < b.m_strSerial;
    });
    return result;
}

CFileResult CLogbook::Find(std::string_view id, CLogbookEntry& entry) const
{
    CFileResult result;
    std::string& error = result.m_strError;
    // The last '/' splits the id, and the folder part must look like a LogbookFolderName result,
    // so "../x/1" never leaves the logbook.
    const std::size_t slash = id.rfind('/');
    const std::string serial(id.substr(0, slash == std::string_view::npos ? 0 : slash));
    if (slash == std::string_view::npos || !IsFolderName(serial)) {
        error = "'" + std::string(id) + "' is not a logbook id (SERIAL/N, as 'fennmere logbook' lists them)";
        return Failed(result);
    }
    std::vector<CLogbookEntry> entries;
    const fs::path folder = fs::path(m_strFolder) / serial;
    // A missing folder or a link leaves entries empty and ends in "no logbook entry".
    if (IsRealFolder(folder.string()) && !ListFolder(folder, serial, entries, error)) return Failed(result);
    for (CLogbookEntry& candidate : entries) {
        // The part after the '/' is never parsed; "778/7" matches only an entry 7 with no clone
        // tag.
        if (candidate.m_strId == id) {
            entry = std::move(candidate);
            return result;
        }
    }
    error = "no logbook entry " + std::string(id) + " in " + m_strFolder;
    return Failed(result);
}

}  // namespace fennmere
