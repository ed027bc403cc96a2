/*
 * Stores, reads and lists the configuration each logger should hold, as one JSON file per logger
 * in a ".fleet" folder inside the logbook. Set writes the file atomically, then commits it through
 * CommitEntry when the logbook is a repository; a failed commit only fills the warning. Get and
 * List read the files back. Get derives the file name from the serial, as Set does, while List
 * takes each serial from the "serialNumber" field inside the file. Differences compares a stored
 * state with what a logger holds.
 */
#include "fleet.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config/configdump.h"
#include "gitlogbook.h"

namespace fennmere {

namespace fs = std::filesystem;

namespace {

// Inside the logbook's folder, so the logbook's git history carries these files too.
constexpr const char* kFleetFolder = ".fleet";
constexpr std::string_view kSuffix = ".json";

// Widens one char to one CText unit, so LogbookFolderName can be reused for file names.
CText Wide(const std::string& text) { return CText(text.begin(), text.end()); }

}  // namespace

std::string CFleet::Folder() const
{
    return (fs::path(m_logbook.Folder()) / kFleetFolder).string();
}

CFileResult CFleet::Set(const std::string& serial, const CConfiguration& config, EConfigSource source,
                        std::string* warning) const
{
    if (warning != nullptr) warning->clear();
    CFileResult result;
    std::error_code failed;
    // Runs on every Set; when the folder already exists this succeeds and nothing changes.
    fs::create_directories(Folder(), failed);
    if (failed) {
        result.m_bOk = false;
        result.m_strError = Folder() + ": " + failed.message();
        return result;
    }
    // Built the same way as in Get, so a state written for a serial is found again under that
    // serial.
    const std::string name = LogbookFolderName(Wide(serial)) + std::string(kSuffix);
    const std::string bytes = ConfigurationToJson(
        config, {{"serialNumber", serial}, {"source", source == EConfigSource::SetupFile ? "setup-file" : "complete"}});
    result = SaveFileAtomically((fs::path(Folder()) / name).string(), bytes);
    // Outside a repository, saving is all there is; a failed save is returned before any commit is
    // tried.
    if (!result.m_bOk || !m_logbook.IsRepository()) return result;
    const std::string error =
        CommitEntry(m_logbook.Folder(), std::string(kFleetFolder) + "/" + name, "fleet: desired state of logger " + serial);
    // A commit failure never changes result, which stays ok because the file is saved.
    if (!error.empty() && warning != nullptr) *warning = "the desired state is kept but not committed: " + error;
    return result;
}

CFileResult CFleet::Get(const std::string& serial, const CConfiguration& base, CDesiredState& state,
                        bool& found) const
{
    const fs::path path = fs::path(Folder()) / (LogbookFolderName(Wide(serial)) + std::string(kSuffix));
    std::error_code failed;
    // An error from is_regular_file also counts as not found, and that returns a default,
    // successful result.
    found = fs::is_regular_file(path, failed);
    if (!found) return {};
    state.m_strSerial = serial;
    state.m_strPath = path.string();
    std::string bytes;
    CFileResult result = ReadInputFile(path.string(), bytes);
    if (!result.m_bOk) return result;
    // A text search that accepts either spacing after the colon; a missing or different value
    // means SetupFile.
    state.m_eSource = bytes.find("\"source\": \"complete\"") != std::string::npos ||
                              bytes.find("\"source\":\"complete\"") != std::string::npos
                          ? EConfigSource::CompleteFile
                          : EConfigSource::SetupFile;
    // Loaded on top of base, so fields the file does not carry keep base's values.
    state.m_config = base;
    return LoadSetupBytes(state.m_config, bytes, path.string());
}

CFileResult CFleet::List(std::vector<std::string>& serials) const
{
    serials.clear();
    std::error_code failed;
    if (!fs::is_directory(Folder(), failed)) return {};
    for (fs::directory_iterator it(Folder(), failed), end; !failed && it != end; it.increment(failed)) {
        std::string bytes;
        const std::string name = it->path().filename().string();
        // Skips a name that is only ".json" and any name not ending in it.
        if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
        if (!ReadInputFile(it->path().string(), bytes).m_bOk) continue;
        // The serial number as given is in the file; the name may be escaped.
        const std::string key = "\"serialNumber\": \"";
        // Unreadable files and files without the field are skipped without an error.
        const std::size_t at = bytes.find(key);
        if (at == std::string::npos) continue;
        const std::size_t close = bytes.find('"', at + key.size());
        serials.push_back(bytes.substr(at + key.size(), close - at - key.size()));
    }
    // Sorted by bytes, so the order does not depend on the order of the directory listing.
    std::sort(serials.begin(), serials.end());
    CFileResult result;
    // Only an iteration error fails, and the serials gathered before it are still returned.
    if (failed) {
        result.m_bOk = false;
        result.m_strError = Folder() + ": " + failed.message();
    }
    return result;
}

std::vector<CFieldDifference> CFleet::Differences(const CDesiredState& state, const CConfiguration& held)
{
    // The desired side uses the state's own source, so a setup-file state is compared only on what
    // such a file carries.
    return CompareConfigurations(state.m_config, state.m_eSource, held, EConfigSource::Logger);
}

}  // namespace fennmere
