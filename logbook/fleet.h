// The fleet's desired state: the configuration each logger should hold, kept
// beside the logbook's entries (in its folder ".fleet", which no logger's
// folder name can be) and committed like them when the logbook is a
// repository, so that every technician's clone has the same.
#pragma once

#include <string>
#include <vector>

#include "config/configdiff.h"
#include "config/setupfile.h"
#include "logbook.h"

namespace fennmere {

struct CDesiredState {
    std::string m_strSerial;  // as given
    std::string m_strPath;    // the file
    // Set from a setup file: only what such a file carries is desired;
    // from a complete file: everything a Retrieve reads.
    EConfigSource m_eSource = EConfigSource::SetupFile;
    CConfiguration m_config;
};

class CFleet {
public:
    explicit CFleet(CLogbook logbook) : m_logbook(std::move(logbook)) {}

    // Records config as what logger serial should hold (replacing what was
    // recorded). warning: a commit that failed (the state is kept).
    CFileResult Set(const std::string& serial, const CConfiguration& config, EConfigSource source,
                    std::string* warning = nullptr) const;
    // Reads logger serial's desired state on top of base; found false when
    // none is recorded (not a failure).
    CFileResult Get(const std::string& serial, const CConfiguration& base, CDesiredState& state, bool& found) const;
    // The serial numbers with a desired state, in order.
    CFileResult List(std::vector<std::string>& serials) const;

    // What differs between a logger's configuration and its desired state,
    // the desired values as the "old" side.
    static std::vector<CFieldDifference> Differences(const CDesiredState& state, const CConfiguration& held);

private:
    std::string Folder() const;
    CLogbook m_logbook;
};

}  // namespace fennmere
