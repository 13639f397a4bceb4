#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>

#include "platform/env.h"
#include "platform/fs/data_protection.h"
#include "platform/fs/fs.h"
#include "platform/scoped_fd_posix.h"
#include "platform/secure_random.h"

namespace vx {

namespace {

constexpr char kMagic[] = "VXP1";
// For example, a 5-byte input seals to 4 + 12 + 5 + 16 = 37 bytes.
constexpr size_t kMagicLen = 4, kKeyLen = 32, kNonceLen = 12, kTagLen = 16;

// The per-user key lives outside the data folder, so that copying the data folder to another
// account or machine does not carry the key along.
std::string keyPath() {
  std::string base = getEnv("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::string home = getEnv("HOME");
    if (home.empty()) return "";
    base = joinPath(home, ".config");
  }
  return joinPath(joinPath(base, "verdanox"), "dpapi.key");
}

bool readKey(const std::string& path, std::string& key) {
  // O_NOFOLLOW refuses a symlink in place of the key. The opened file must belong to the effective
  // user and grant nothing to group or others.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return false;
  struct stat st;
  bool ok = ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  fd.reset();
  // The key is then read again by path and must be exactly 32 bytes long.
  return ok && readFile(path, key) && key.size() == kKeyLen;
}

// Loads the key, creating it on first use. Creation writes a private temporary file and links it
// into place, so concurrent first users all end up with the same key.
Result<std::string> loadKey() {
  std::string path = keyPath();
  if (path.empty()) return Result<std::string>::fail("no home folder for the key");
  Result<std::string> r;
  if (readKey(path, r.value)) return r;
  std::string dir = path.substr(0, path.find_last_of('/'));
  // The key folder is made if needed and then limited to its owner.
  makeDirs(dir);
  ::chmod(dir.c_str(), 0700);
  unsigned char fresh[kKeyLen];
  if (!secureRandom(fresh, sizeof fresh)) return Result<std::string>::fail("no random source");
  // The pid in the name keeps concurrent processes off each other's temporary file.
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  ScopedFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return Result<std::string>::fail("cannot create the key file");
  bool written = ::write(fd.get(), fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) &&
                 ::fsync(fd.get()) == 0;
  fd.reset();
  // link does not replace an existing file, so the first key linked into place stays and later
  // creators read that key below. The temporary name is removed either way.
  if (written) (void)::link(tmp.c_str(), path.c_str());
  ::unlink(tmp.c_str());
  if (readKey(path, r.value)) return r;
  return Result<std::string>::fail("cannot read the key file");
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char* u8(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* u8(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

Result<std::string> seal(const std::string& key, const std::string& plain) {
  std::string out(kMagic, kMagicLen);
  out.resize(kMagicLen + kNonceLen + plain.size() + kTagLen);
  unsigned char* nonce = u8(out) + kMagicLen;
  if (!secureRandom(nonce, kNonceLen)) return Result<std::string>::fail("no random source");
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // The update with a null output feeds the magic as associated data. The ciphertext lands right
  // after the nonce, and the tag right after the ciphertext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, u8(out), kMagicLen) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nonce + kNonceLen, &len, u8(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), nonce + kNonceLen + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen,
                          nonce + kNonceLen + plain.size()) != 1)
    return Result<std::string>::fail("encryption failed");
  Result<std::string> r;
  r.value = std::move(out);
  return r;
}

Result<std::string> open(const std::string& key, const std::string& blob) {
  auto bad = [] { return Result<std::string>::fail("the data was not protected by this user"); };
  // Anything shorter than 32 bytes cannot hold the magic, nonce and tag.
  if (blob.size() < kMagicLen + kNonceLen + kTagLen || blob.compare(0, kMagicLen, kMagic) != 0)
    return bad();
  const unsigned char* nonce = u8(blob) + kMagicLen;
  size_t n = blob.size() - kMagicLen - kNonceLen - kTagLen;
  std::string plain(n, '\0');
  std::string tag = blob.substr(blob.size() - kTagLen);
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // The expected tag is set before the final step, and that step fails on any mismatch. A wrong
  // key or an altered byte therefore gives the same error as wrong magic.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, u8(blob), kMagicLen) != 1 ||
      EVP_DecryptUpdate(ctx.get(), u8(plain), &len, nonce + kNonceLen, static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, u8(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), u8(plain) + len, &fin) != 1)
    return bad();
  Result<std::string> r;
  r.value = std::move(plain);
  return r;
}

}  // namespace

Result<std::string> dpapi(const std::string& data, bool protectIt) {
  // Empty input fails before the key is loaded, so no key file is created for it.
  if (data.empty()) return Result<std::string>::fail("empty");
  Result<std::string> key = loadKey();
  if (!key.ok()) return key;
  return protectIt ? seal(key.value, data) : open(key.value, data);
}

}  // namespace vx
