#include "history.h"

#include <optional>

#include "config/setupfile.h"

namespace fennmere {

CFileResult LogbookHistory(const CLogbook& logbook, const std::string& serial, const CConfiguration& base,
                           std::vector<CHistoryStep>& steps)
{
    steps.clear();
    std::vector<CLogbookLogger> loggers;
    CFileResult result = logbook.List(loggers);
    if (!result.m_bOk) return result;
    const std::string folder = LogbookFolderName(CText(serial.begin(), serial.end()));
    const CLogbookLogger* logger = nullptr;
    for (const CLogbookLogger& candidate : loggers)
        if (candidate.m_strSerial == folder || candidate.m_strSerial == serial) logger = &candidate;
    if (logger == nullptr) {
        result.m_bOk = false;
        result.m_strError = "the logbook in " + logbook.Folder() + " holds no entry of logger " + serial;
        return result;
    }
    // Oldest first, so that each is compared with the one before it; a
    // logger's clock runs, so its date and time are left out. What a Send
    // sent holds what its setup file carried, not what the logger kept
    // besides (alarms, SMS numbers, its serial driver table).
    const auto sourceOf = [](const CLogbookEntry& entry) {
        return entry.m_strEvent == LogbookEventName(ELogbookEvent::Send) ? EConfigSource::SetupFile
                                                                          : EConfigSource::Logger;
    };
    std::optional<CConfiguration> before;
    EConfigSource beforeSource = EConfigSource::Logger;
    for (auto it = logger->m_entries.rbegin(); it != logger->m_entries.rend(); ++it) {
        CHistoryStep step;
        step.m_entry = *it;
        CConfiguration config = base;
        const CFileResult read = LoadSetupFile(config, it->m_strPath);
        if (!read.m_bOk) {
            step.m_strError = read.m_strError;
        } else {
            step.m_bFirst = !before;
            if (before) step.m_changes = CompareConfigurations(*before, beforeSource, config, sourceOf(*it));
            before = std::move(config);
            beforeSource = sourceOf(*it);
        }
        steps.push_back(std::move(step));
    }
    steps = std::vector<CHistoryStep>(steps.rbegin(), steps.rend());
    return result;
}

}  // namespace fennmere
