// The binary stroke record: one TrailContainer as stored in note files, the
// stroke journal and stroke buffers. The layout is documented in
// docs/stroke-record.md. The record carries no length of its own; callers
// keep it behind a 32-bit length and pass that length to the decoders.
#pragma once

#include "basestruct.h"

// Bytes of the fixed head that every layout starts with.
constexpr int TRAIL_RECORD_HEAD_SIZE = 208;
// Bytes of the head plus every fixed field, count and length of the body.
constexpr int TRAIL_RECORD_FIXED_SIZE = 369;
// Bytes of each name field in the head (text, terminating zero, zero fill).
constexpr int TRAIL_RECORD_NAME_FIELD = 50;

// Exactly the number of bytes trail_to_data writes for the stroke.
int get_trail_size(const TrailContainer& trail);
// Writes the record into `out`, which holds get_trail_size(trail) bytes. A
// name longer than its field holds is cut to 49 bytes and its terminator.
void trail_to_data(const TrailContainer& trail, unsigned char* out);

// Decoders: 0 on success, -1 for a malformed record; `out` should be a freshly
// constructed stroke and keeps what was decoded before a failing field.
// Every count and length is checked against the bytes left before anything
// is allocated or read.
int data_to_trail(unsigned char* data, int length, TrailContainer& out);

// Earlier layouts, chosen by the file's version string.
int data_to_trail_001(unsigned char* data, int length, TrailContainer& out);
int data_to_trail_002(unsigned char* data, int length, TrailContainer& out);
int data_to_trail_016(unsigned char* data, int length, TrailContainer& out);
int data_to_trail_007(unsigned char* data, int length, TrailContainer& out);
int data_to_trail_009(unsigned char* data, int length, TrailContainer& out);
int data_to_trail_010(unsigned char* data, int length, TrailContainer& out);
