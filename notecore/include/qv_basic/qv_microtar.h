// Tar archives of folders: a small tar library of the engine's own (archive
// handle with stream callbacks, header coding, sequential entries) and the
// two folder operations on top of it.
//
// Archives use the classic (version 7) header without the ustar magic:
// 512-byte headers, data padded with zeros to 512, two zero records at the
// end. Numeric fields are octal text. Regular files have type '0' (read also
// as NUL, which version 7 writers use), folders type '5'. A stored name of
// 100 characters or more goes into the ustar form (POSIX magic, the name
// split at a '/' into the 155-byte prefix and the name field) where it
// splits, else behind a GNU long-name record ('L', "././@LongLink", GNU
// magic on both headers). GNU tar lists and extracts these archives, and
// writes those without long names with --format=v7.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Result codes; 0 is success.
enum {
  MTAR_OK = 0,
  MTAR_FAILURE = -1,
  MTAR_OPEN_FAILED = -2,
  MTAR_READ_FAILED = -3,
  MTAR_WRITE_FAILED = -4,
  MTAR_SEEK_FAILED = -5,
  MTAR_BAD_CHECKSUM = -6,
  MTAR_NULL_RECORD = -7,
  MTAR_NOT_FOUND = -8,
};

enum {
  MTAR_TYPE_REG = '0',
  MTAR_TYPE_DIR = '5',
};

// A decoded header. The name fields hold up to 100 characters (a name that
// fills the whole field has no terminator in the archive) and a terminator.
struct mtar_header_t {
  unsigned mode;
  unsigned owner;
  unsigned size;
  unsigned mtime;
  unsigned type;
  char name[101];
  char linkname[101];
};

struct mtar_t {
  int (*read_fn)(mtar_t* tar, void* data, unsigned size);
  int (*write_fn)(mtar_t* tar, const void* data, unsigned size);
  int (*seek_fn)(mtar_t* tar, uint64_t pos);
  int (*close_fn)(mtar_t* tar, const char* mode);
  FILE* stream;
  uint64_t pos;        // current position in the archive
  unsigned remaining;  // bytes of the current entry's data still to write or read
  uint64_t header_pos; // position of the last header read
  std::string made;    // the archive mtar_open made (empty when it was there)
};

// Stream callbacks of a handle opened by mtar_open.
int mtar_stream_read(mtar_t* tar, void* data, unsigned size);
int mtar_stream_write(mtar_t* tar, const void* data, unsigned size);
int mtar_stream_seek(mtar_t* tar, uint64_t pos);
// Mode with 'r': close. With 'w' or 'a': flush, sync and close; a failure
// there, or an earlier failed write on the stream, gives MTAR_WRITE_FAILED.
int mtar_stream_close(mtar_t* tar, const char* mode);

const char* mtar_error_text(int err);

// Opens an archive ("r", "w" or "a" in the mode). In read mode the first
// header is read and checked, so an archive needs one entry to be opened.
int mtar_open(mtar_t* tar, const char* path, const char* mode);
int mtar_close(mtar_t* tar, const char* mode);
int mtar_seek(mtar_t* tar, uint64_t pos);
int mtar_rewind(mtar_t* tar);
// Reads and checks the header at the position and leaves the position there.
// MTAR_NULL_RECORD at the end of the archive.
int mtar_read_header(mtar_t* tar, mtar_header_t* h);
// Moves past the entry at the position.
int mtar_next(mtar_t* tar);
int mtar_find(mtar_t* tar, const char* name, mtar_header_t* h);
// Reads `size` bytes (a block of the entry and, with the last block, its
// padding); `count` is how many of them belong to the entry. The caller
// positions the stream at the data and sets `remaining` first.
int mtar_read_data(mtar_t* tar, void* data, unsigned size, unsigned& count);
// Names of more than 99 characters and numbers too wide for their fields are
// refused (MTAR_FAILURE).
int mtar_write_header(mtar_t* tar, const mtar_header_t* h);
// Headers of a regular file and of a folder. Names of up to 99 characters
// get the classic header; longer ones, up to 1023, the ustar or GNU form
// described above; longer names are refused (MTAR_FAILURE).
int mtar_write_file_header(mtar_t* tar, const char* name, unsigned size);
int mtar_write_dir_header(mtar_t* tar, const char* name);
// Writes entry data; the write that completes the entry adds its padding.
int mtar_write_data(mtar_t* tar, const void* data, unsigned size);
int mtar_write_zeros(mtar_t* tar, int n);
// Writes the two zero records that end the archive.
int mtar_finalize(mtar_t* tar);

// Packs `folder` (a path containing '/') into the archive `tar_path` under
// the folder's last path component. Symbolic links and other special files
// are left out, as are files that cannot be opened and files of 4 GiB or
// more (each logged). A file or folder whose stored name would pass 1023
// characters fails the packing (MTAR_FAILURE). 0 or a result code.
int tar_folder(const char* folder, const char* tar_path);
// Extracts the archive into `dest`. Long names of other writers are read as
// they define them: the ustar name prefix (POSIX magic), GNU long-name
// records and pax "path" records; an entry whose long-name record cannot be
// honoured (malformed, or a name past 1023 bytes) is skipped with a log line,
// never written under another name. Entries with absolute names or a ".."
// component are skipped; symbolic links met inside the destination are never
// followed; a path that would pass 1023 characters fails the extraction.
// 0 or a result code.
int untar_folder(const char* tar_path, const char* dest);
// Creates every folder along a path of up to 1023 characters (mode 0755); a
// folder that already exists counts as made. 0, or MTAR_WRITE_FAILED.
int tar_make_dirs(const char* path);
