// Small file-system helpers of the stroke library.
#pragma once

#include <string>

// Size of createDir's path buffer; a path that needs more bytes (with the
// appended "/" and the terminating zero) is refused with a log line.
constexpr int CREATE_DIR_BUFFER_SIZE = 256;

// Creates a folder and its missing parents (mode 0755). 0 on success, -1 on failure.
int createDir(const char* path);
// True when the file can be opened for reading.
bool isFileExist(const char* path);
// Creates the folder like createDir and returns true in every case.
bool isDirExist(const char* path);
// Deletes nothing: reports through perror and returns 1.
int deleteFilesInDir(const char* path);
// The suffix from the last "." on (".note" for "page.note"), or "error".
std::string getFileNameSuffix(const std::string& name);
std::string getFileNameSuffix(const char* name);
