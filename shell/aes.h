// The program's own AES block cipher (FIPS-197, 128/192/256-bit keys), used in CBC mode only.
#pragma once

#include <cstddef>
#include <cstdint>

// State of one cipher run: expanded round keys, the chaining IV, rounds and key words.
// Lives on the caller's stack and is initialised afresh for every operation.
struct aes_context
{
    uint32_t roundKeys[60];     // (rounds + 1) * 4 words, at most 15 round keys of 16 bytes
    unsigned char iv[16];       // current chaining value
    int rounds;                 // 10, 12 or 14
    int keyWords;               // 4, 6 or 8
};

// Key types of aes_init.
enum {
    AES_KEY_128 = 1,
    AES_KEY_192 = 2,
    AES_KEY_256 = 3
};

// keytype 3: AES-256 (32 key bytes), 2: AES-192 (24 key bytes), any other value: AES-128 (16 key bytes).
// Reads exactly that many key bytes and 16 IV bytes.
void aes_init(aes_context *ctx, const unsigned char *key, const unsigned char *iv, int keytype);

// Enciphers / deciphers buf in place in CBC mode, chaining from ctx->iv; afterwards ctx->iv holds the last
// cipher block, so a later call continues the same chain. len should be a multiple of 16: only the
// len / 16 whole blocks are transformed, a trailing partial block is neither read nor written.
void aes_cbc_encrypt(aes_context *ctx, unsigned char *buf, size_t len);
void aes_cbc_decrypt(aes_context *ctx, unsigned char *buf, size_t len);

// Single-block transforms with the expanded key (no chaining); in and out may be the same buffer.
void aes_encrypt_block(const aes_context *ctx, const unsigned char in[16], unsigned char out[16]);
void aes_decrypt_block(const aes_context *ctx, const unsigned char in[16], unsigned char out[16]);
