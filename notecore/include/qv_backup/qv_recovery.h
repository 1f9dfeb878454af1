// Crash recovery of note, mark and sticker files: the walk of
// PennibrixApi::qv_recovery_file (qv_c_api/pennibrix_api.h) brings a usable
// file back to the path from the side files of defragmentation (".defrag"),
// upgrades (".update") and repair (".repair"), and then clears them.
#pragma once

#include <string>

// Removes the three side files (each missing one counts as removed); every
// removal is tried. True when all three are gone.
bool remove_defrag_update_repair_files(const std::string& defragPath, const std::string& updatePath,
                                       const std::string& repairPath);
