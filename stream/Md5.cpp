/*
 * Computes MD5 with nettle, whose context lies in a raw byte array inside the object and is
 * reached through contextOf().
 */
#include "stream/Md5.h"

#include <nettle/md5.h>

namespace morvane {

static_assert(sizeof(md5_ctx) <= sizeof(Md5), "nettle's MD5 context fits");
static_assert(alignof(md5_ctx) <= 8, "nettle's MD5 context is aligned");

namespace {

md5_ctx* contextOf(unsigned char* room) {
    return reinterpret_cast<md5_ctx*>(room);
}

}  // namespace

Md5::Md5() {
    md5_init(contextOf(context_));
}

void Md5::update(const uint8_t* bytes, size_t n) {
    // An empty piece leaves the hash unchanged, and its pointer is not looked at.
    if (n > 0) {
        md5_update(contextOf(context_), n, bytes);
    }
}

Md5Digest Md5::digest() {
    Md5Digest out{};
    md5_digest(contextOf(context_), out.size(), out.data());  // also starts afresh
    return out;
}

Md5Digest Md5::of(const uint8_t* bytes, size_t n) {
    Md5 md5;
    md5.update(bytes, n);
    return md5.digest();
}

}  // namespace morvane
