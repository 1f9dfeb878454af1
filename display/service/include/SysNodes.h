// Kernel nodes: writes of one word, and the bounded reading of debug and
// status files for clients.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zq::hardware::zqeink::V1_0::implementation {

// Puts `text` alone (no line end) into the node, replacing its content,
// without following a symbolic link at the path's end.
bool writeSysNode(const std::string& path, const std::string& text);

// Opens the file at `path` for reading, without blocking and close-on-exec,
// when the path is absolute, has no ".." part, does not end in a symbolic
// link, resolves (realpath) to a file under one of `roots`, and what was
// opened is that regular file with no other link to it. Otherwise -1 and
// `refusal` says why; `refusal` stays empty (errno set) when the file is
// missing, unreadable or a symbolic link.
int openUnderRoots(const std::string& path, const std::vector<std::string>& roots,
                   std::string* refusal);

// Reads the file at `path` into `content` when openUnderRoots admits it and
// it holds at most `maxBytes` bytes. Every refusal is logged; `content` is
// then empty.
bool readDebugFile(const std::string& path, const std::vector<std::string>& roots, size_t maxBytes,
                   std::string* content);

}  // namespace zq::hardware::zqeink::V1_0::implementation
