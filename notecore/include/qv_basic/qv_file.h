// The note-file container, page-template data files, file copies and the
// partial sync of note-file copies. The durable file I/O they stand on is the
// file unit's (qv_fileio.h).
//
// A note, mark or sticker file is a 24-byte header (type tag and version
// text), length-prefixed blocks appended one after another, and an 8-byte
// tail ("tail" and the site of the current index block). Module blocks hold
// <key:value> text; the index block is module text whose values are sites.
// docs/note-file-container.md describes the layout.
//
// Stream convention: every function takes the stream as FILE*&. A writer or
// reader that fails closes the stream and nulls the caller's pointer; on
// success the stream stays open. Every length and site read from a file is
// checked against the file's size before anything is allocated or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_fileio.h"

// ---- Container pieces -------------------------------------------------------

// Size of the header: 4-byte type tag and 20-byte version text.
constexpr int QV_FILE_HEADER_SIZE = 24;
constexpr int QV_FILE_TAIL_SIZE = 8;

// Header text (tag + version) at offset 0.
bool write_headerstr_to_file(FILE*& fp, const std::string& header);
// "tail" and the low 32 bits of the index site.
bool write_tailstr_to_file(FILE*& fp, unsigned long site);
// One module block: 32-bit text length and the <key:value> text. Refuses an
// empty list, a key holding ":" or ">", a value holding ">", and zero bytes.
bool write_moduleitem_to_file(FILE*& fp, std::vector<ModuleItem>& items, bool sort);
// One index block; each value is the site as a signed decimal integer.
bool write_modulesii_to_file(FILE*& fp, std::vector<ModuleQvIndexItem>& items, bool sort);
// Reads the module block at `site` and replaces `items` with its items.
bool read_moduleitem_from_file(FILE*& fp, std::vector<ModuleItem>& items, int site);
// Splits one piece key:value at the first delimiter into items[pos].
void parse_moduleitem(const std::string& piece, const std::string& delims, size_t pos,
                      std::vector<ModuleItem>& items);
// The same for index pieces; a site text that is not a 32-bit decimal number
// gives site 0.
void parse_modulesii(const std::string& piece, const std::string& delims, size_t pos,
                     std::vector<ModuleQvIndexItem>& items);
// Positions an open stream at the end for appending, after checking the tail
// of current-version files. The one-argument form refuses an empty file.
bool seek_to_filetail(FILE*& fp);
bool seek_to_filetail(FILE*& fp, int& end);
// Appends one data block: 32-bit length, then the bytes.
// Size of the open file, leaving the stream at its end; -1 (errno set) when
// the stream cannot tell.
int64_t qv_stream_size(FILE* fp);
// Reads a little-endian u32 at the stream's position; false for a null
// stream or a short read. errno is left as fread leaves it.
bool read_u32_from_stream(FILE* fp, uint32_t& v);
bool write_data_to_file(FILE*& fp, const void* data, int length);
// Length of the block at `site`; refuses a block that reaches past the end.
bool read_length_from_file(const std::string& path, long site, int& length);
// Payload of the block at `site` into `buffer`, which holds `capacity` bytes;
// refuses a longer block.
bool read_data_from_file(const std::string& path, long site, unsigned char* buffer, int capacity);
// Appends the whole content of `src` to `dst` as one block; closes `src`.
bool write_user_styledata_to_file(FILE*& dst, FILE*& src);
// Index order: PAGE keys by page number, then TITLE_, KEYWORD_, LINKO_,
// LINKI_ keys byte-wise, then all other keys byte-wise.
void sort_moduleitem_asc(std::vector<ModuleItem>& items);
void sort_modulesii_asc(std::vector<ModuleQvIndexItem>& items);
// Replaces key characters [pos, pos + count) of every item by `replacement`;
// keys shorter than pos stay unchanged.
void change_frontpart_moduleitem(std::vector<ModuleItem>& items, const std::string& replacement,
                                 size_t pos, size_t count);

// ---- File type, version and identifiers ------------------------------------

std::string get_file_type(const std::string& path);
std::string get_file_version(const std::string& path);
std::string get_file_version_oldr7(const std::string& path);
std::string get_fileversion(const std::string& path);
bool is_q_series_note(const std::string& path);
// Local time as 14 digits %Y%m%d%H%M%S and 6 digits of microseconds.
std::string get_localtime_ms();
// "F" / "P", the time stamp and 12 random alphanumeric characters.
std::string generate_fileid();
std::string generate_pageid(bool log);

// ---- Default modules of new files ------------------------------------------

// File kinds of the generators.
constexpr int QV_KIND_NOTE = 0;
constexpr int QV_KIND_MARK = 1;
constexpr int QV_KIND_STICKER = 2;

bool generate_filefeature(FILE*& fp, int machineType, int fileKind, unsigned long recognType,
                          const std::string& recognLanguage, int horizontalCheck,
                          const std::string& fileIdStem, int antialiasingState);
bool generate_filefeature_with_fileid(FILE*& fp, int machineType, const std::string& fileId,
                                      int fileKind);
bool generate_layerfeature(FILE*& fp, int bitmapSite, const std::string& layerName, int fileKind);
bool generate_pagefeature(FILE*& fp, const std::string& styleName, const std::string& styleMd5,
                          int mainLayerSite, int bgLayerSite, int orientation);
// Appends a sorted index and a tail to the file and finishes it durably.
bool generate_fileindex(const std::string& path, std::vector<ModuleQvIndexItem> entries);
// Appends the whole source file to the target as one block; `site` gets the
// block's site.
bool write_file_data_to_objfile(const std::string& srcPath, const std::string& objPath, int& site);

// ---- Verification -----------------------------------------------------------

// Whether the file is structurally sound: tag, version, tail, index and the
// length fields of every block the index names. With `checkExtension` the
// lower-cased extension must begin with the type tag.
bool verify_file_useful(const std::string& path, bool checkExtension);
// Last step of an upgrade: keeps a sound file (removing the backup) or puts a
// sound backup back. 0, 21, 35, 36 or 37.
int update_file_check(const std::string& path, const std::string& backupPath);

// ---- Page-template (style) data files and names ----------------------------
// docs/page-template-files.md describes the files. A system template data
// file is one block: a 32-bit length and the page's gray pixels coded with
// KELVO_RLE (width and height are not stored). A user template data file is a
// 32-bit pixel count N and N uncoded gray bytes.

// Folder of the system template data files ("/vendor/etc/notestyle/" by
// default); a template's file is the folder followed by its style key.
void set_system_style_dir(const std::string& dir);
std::string get_system_style_dir();
// The all-white page of the machine type (1920 x 2560 for type 5, else
// 1404 x 1872) coded with KELVO_RLE; the caller frees `data` with free().
bool generate_white_style(int& length, unsigned char*& data, int machineType);
// Writes the system template data file of a picture, decoded as 8-bit gray;
// with `black` every pixel below 241 becomes 0.
bool generate_styledata_file(const std::string& picturePath, const std::string& dataPath, bool black);
// Writes the user template data file of a picture, decoded as 8-bit gray.
bool generate_userstyledata_file(const std::string& picturePath, const std::string& dataPath);
// "style_white_r7q" for 3 / "R7Q", "style_white_r7q2" for 5 / "T7", else "style_white".
std::string determine_white_style_name(int machineType);
std::string determine_white_style_name(const std::string& machineName);
// "style_" + ("h_" for rotations 1090 and 1270) + name + ("_r7q" for "R7Q",
// "_r7q2" for "T7").
std::string determine_system_style(const std::string& machineName, int rotation, const std::string& name);

// ---- File copies, partial sync and range locks ------------------------------
// Copies move 1 MiB at a time through qvfwrite. The copies into a path open
// the source before they create or truncate the destination, so a missing or
// unreadable source leaves an existing destination as it was; a read error is
// a failure, never an end of file.

// Whole-file copy into a new or truncated dst, finished durably. With
// limit_2gb the copy stops at 0x7FFFFFFF bytes (a warning, still success).
bool copyFile(std::string src, std::string dst, bool limit_2gb);
// Whole-file copy, then sizes compared (three tries, 30 ms apart) and dst
// synced by path.
bool copy_file_by_syscall(std::string src, std::string dst);
// Whole-file copy inside the kernel, then fsync; true only when every byte
// was sent and the fsync and close succeeded. With limit_2gb at most
// 0x7FFFFFFF bytes are copied.
bool copy_file_by_sendfile(const std::string& src, const std::string& dst, bool limit_2gb);
// The first `length` bytes of src (all of a shorter src) into a new or
// truncated dst, finished durably.
bool copyPartOfFile(std::string src, std::string dst, int length);
// Writes the whole content of `src` as one block (u32 length, bytes) at
// offset `site` of `dst`. Both streams stay open and the caller's.
bool copyFileToSpecifiedSite(FILE*& src, FILE*& dst, int site);
// Brings dst, an older copy of the note file src, up to date: when dst is
// still a prefix of src up to its last index site only the bytes from there
// on are copied (and dst cut to src's size); otherwise src is copied whole.
// Whether dst is that prefix is judged at a few places (header, the blocks
// dst's index names, the bytes before its index, sampled windows, and dst's
// index and tail where src is not shorter), so a sync reads about the change
// and not the file. 0 when dst is now a sound copy of src, -1 on failure.
int syncFile(std::string src, std::string dst);
// Advisory locks on [start, start + len) of an open file (len 0: to the end).
// write_lock and read_lock wait for the lock; -1 as descriptor is false. They
// never wait for this process's own FileLock on the file (qv_filelock.h).
bool write_lock(int fd, long start, long len);
bool read_lock(int fd, long start, long len);
bool unlock(int fd, long start, long len);
