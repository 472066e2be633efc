#ifndef BASE_HASH_H_
#define BASE_HASH_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace base {

// 32-bit FNV-1a over the bytes of |data|: every name-keyed map of the task
// engine and the setup context is keyed by this hash; the name is not kept.
inline uint32_t Fnv1aHash(const void* data, size_t length) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

inline uint32_t Fnv1aHash(const std::string& text) {
  return Fnv1aHash(text.data(), text.size());
}

}  // namespace base

#endif  // BASE_HASH_H_
