// Bitmap and block codecs of the note engine.
//
// KELVO_RLE: the run-length stream of every 8-bit gray bitmap that note files
// and page-template data files store (layers, titles, links, templates). The
// stream is a bare sequence of (code, length byte) pairs; see
// docs/rle-bitmap.md. 0x00 is black, 0xFF white; what the painting runs of a
// stream do not cover decodes white.
//
// Beside it: thin wrappers over LZ4 and zlib for stroke blocks.
#pragma once

// Codes `len` pixels. On success `dst` points to a new malloc'ed buffer of
// exactly `dst_len` bytes that the caller frees with free(); an empty image
// gives true, dst_len 0 and no buffer. Callers pass dst null.
bool compress_data_by_rle(unsigned char* src, int len, unsigned char*& dst, int& dst_len);
// The same for a file that its readers decode in the old palette (a note
// older than the palette change): each pixel is coded as the nearest level
// that palette shows (0x00, 0x01, 0x9D, 0x9E, 0xC9, 0xCA, 0xFE, white), so
// uncompress_data_by_rle_1_to_14 gives back those levels.
bool compress_data_by_rle_1_to_14(unsigned char* src, int len, unsigned char*& dst, int& dst_len);

// Decodes `src_len` stream bytes into the caller's image of `dst_len` bytes
// (current palette). Never writes past dst_len, never reads past src_len; a
// final odd byte, which has no length byte, is ignored. On a run that would
// overflow the image it returns false, leaving the pixels decoded so far and
// white elsewhere. A stream covering fewer pixels leaves the rest white.
bool uncompress_data_by_rle(unsigned char*& dst, int dst_len, unsigned char* src, int src_len);

// The same for streams written before the palette change (old palette: only
// 'a', 'c'..'h' paint; every other code is skipped).
bool uncompress_data_by_rle_1_to_14(unsigned char*& dst, int dst_len, unsigned char* src, int src_len);

// The number of pixels the stream decodes to. The sum is taken in 64 bits; a
// stream decoding to more than INT_MAX pixels is refused (false).
bool get_uncompress_data_len(int& out_len, unsigned char* src, int src_len);

// Rewrites the codes 'c', 'd', 'g', 'h' of a stream in place to 0x9D, 0xC9,
// 0x9E, 0xCA: decoded with the current palette the stream then shows the gray
// levels the old palette gave those codes. Length bytes stay.
void convert_shadow_color_rle(unsigned char* src, int len);

// LZ4 (acceleration 9): the compressed size, or 0 / a negative value on
// failure. The caller owns both buffers.
int compress_data_by_lz4(const char* src, char* dst, int src_len, int dst_capacity);
// Fills dst_capacity bytes of dst with 0xFF, then decodes; the decoded size,
// or a negative value on failure.
int uncompress_data_by_lz4(const char* src, char* dst, int compressed_len, int dst_capacity);

// zlib at the default level. On success dst is a new[]'ed buffer of dst_len
// bytes that the caller frees with delete[].
bool compress_data_by_zlib(unsigned char* src, unsigned long src_len, unsigned char*& dst,
                           unsigned long& dst_len);
// Decodes into a new[]'ed buffer of dst_len bytes (zero-filled beyond what the
// stream holds); the caller frees it with delete[].
bool uncompress_data_by_zlib(unsigned char* src, unsigned long src_len, unsigned char*& dst,
                             unsigned long dst_len);
