// The update index: the small text file that the update server keeps for each board model,
// listing its firmware releases as groups of three tagged lines ("<version>", "<release-date>",
// "<path>"). The parser reads it strictly within the bytes received (the body carries no
// terminator) and builds one record per release; entry 0 doubles as the summary that the front
// end compares with the running version.
#pragma once

#include <span>
#include <string>

#include "uefi/base.h"

inline constexpr size_t UPDATE_INDEX_MAX_ENTRIES = 20;
// The summary's version before any release is read: older than every real release.
inline constexpr UINT64 UPDATE_INDEX_BASE_VERSION = 315;
// The archive's name goes into the HTTP object's 128-character name buffer; its folder and the
// name together into the request line.
inline constexpr size_t UPDATE_INDEX_MAX_NAME_CHARS = 127;
inline constexpr size_t UPDATE_INDEX_MAX_PATH_CHARS = 255;
// Years are kept as their offset from 2000, in a byte.
inline constexpr UINT32 UPDATE_INDEX_YEAR_BASE = 2000;

struct UPDATE_INDEX_ENTRY {
    std::u16string RomName; // the archive's file name; empty when the release has no path
    UINT64 Version = 0;
    UINT8 Year = 0; // year - 2000, in 0-255
    UINT8 Month = 0;
    UINT8 Day = 0;
    std::u16string RomPath; // the folder, without its final separator
    bool HasPath = false;   // a "<path>" line with a separator and a name was read
};

struct UPDATE_INDEX {
    // Entries[0] is first the first release and then, after the walk, the summary: version,
    // date, folder and name of the newest release that has a path (the base version and no
    // path when none has one).
    UPDATE_INDEX_ENTRY Entries[UPDATE_INDEX_MAX_ENTRIES];
    UINT8 Count = 0; // releases read, at most UPDATE_INDEX_MAX_ENTRIES
};

// Parses the index text of the given length. Always succeeds: a missing tag ends the walk with
// what was read so far, and the trace says which tag was missing.
void AnalyzeIdx(std::span<const char> text, UPDATE_INDEX& index);
