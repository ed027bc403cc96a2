// What the logbook shares between its files and its repository: the entry
// file names, and the git steps of an entry.
#pragma once

#include <string>
#include <string_view>

#include "logbook.h"

namespace fennmere {

// "000007_20261209T231500Z_send_PORT.json" or "000007.CLONE_..." -> its
// parts; false for any other name (a temporary file, something the user
// put there).
bool ParseEntryName(const std::string& name, CLogbookEntry& entry);
// 8 lowercase hex digits.
bool IsCloneTag(std::string_view tag);
// "SERIAL/N" or "SERIAL/N.CLONE".
std::string EntryId(const CLogbookEntry& entry);

// This clone's tag, made (and kept in its git folder) the first time.
std::string CloneTag(const std::string& folder);
// Commits the entry at path (relative to folder) alone; empty when done,
// otherwise why not.
std::string CommitEntry(const std::string& folder, const std::string& path, const std::string& message);

}  // namespace fennmere
