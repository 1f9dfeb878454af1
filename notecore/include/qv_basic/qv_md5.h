// MD5 digests (RFC 1321) of byte strings and whole files.
#pragma once

#include <cstdint>
#include <string>

// Running state of one digest.
struct MD5_CTX {
  uint32_t state[4];        // chaining words A, B, C, D
  uint64_t count;           // message length in bits
  unsigned char buffer[64];  // bytes of the block not yet transformed
};

void MD5_Init(MD5_CTX* ctx);
void MD5_Update(MD5_CTX* ctx, const unsigned char* data, unsigned long len);
// One 64-byte block through the compression function.
void MD5_Transform(MD5_CTX* ctx, const unsigned char* block);
// Pads, writes the 16-byte digest and clears the whole context to zero.
void MD5_Final(MD5_CTX* ctx, unsigned char digest[16]);

// The digest of the file's bytes as 32 lower-case hex digits. Empty when the
// file cannot be opened ("Error opening file: " on stderr) or a read fails
// part way (logged): never the digest of part of the file.
std::string calculateFileMD5(const std::string& path);
