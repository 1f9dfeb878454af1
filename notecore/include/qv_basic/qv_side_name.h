// What is at a side name of a note's rewrite (path + ".defrag", path +
// ".update"), judged by the entry at that name itself: a link there is
// looked at, never simply followed. A rewrite moves the note's own entry to
// its side name: a regular file, or, for a note whose path is a link, that
// link (a rename moves the link itself, which still leads to the note's
// file). Anything else found there (a folder, a FIFO, a device, a link to
// one, a link that leads nowhere or to another note) is no rewrite's, and
// neither the lock's wait for a rewrite nor crash recovery acts on it.
#pragma once

#include <sys/stat.h>

#include <string>

enum class QvSideEntry {
  kNone,     // nothing at the side name
  kRewrite,  // a regular file, or the note's own link
  kForeign,  // anything else
};

// The kind of the entry at `sidePath`, a side name of the note at
// `notePath`. A link there is the note's own when it leads to a regular file
// and is the very link at the note's path (one link under two names, as a
// rename by a link leaves it for a moment), or when the file it leads to
// bears the note's own name and is not the file at the note's path itself.
// For kRewrite, `file` (when given) gets the status of the regular file the
// entry is or leads to.
QvSideEntry qv_side_entry(const std::string& notePath, const std::string& sidePath, struct stat* file = nullptr);

// Whether the entry at the side name is a link.
bool qv_side_is_link(const std::string& sidePath);
