// A logger's history in the logbook: each entry with the fields that differ
// from the entry before it, as `fennmere logbook history` and the
// application's Logbook window show them.
#pragma once

#include <string>
#include <vector>

#include "config/configdiff.h"
#include "logbook.h"

namespace fennmere {

struct CHistoryStep {
    CLogbookEntry m_entry;
    bool m_bFirst = false;                    // nothing before it to differ from
    std::vector<CFieldDifference> m_changes;  // since the entry before it
    std::string m_strError;                   // the entry could not be read
};

// The entries of the logger with serial number serial (or of its folder
// name), newest first, each read on top of base (a new configuration with
// the sensor definitions). Fails when the logger has no entry.
CFileResult LogbookHistory(const CLogbook& logbook, const std::string& serial, const CConfiguration& base,
                           std::vector<CHistoryStep>& steps);

}  // namespace fennmere
