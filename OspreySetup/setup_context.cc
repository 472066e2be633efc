/*
 * Implements the process-wide store as two maps keyed by the FNV-1a hash of the key bytes. The
 * templates SetValue and GetValue serve both maps. The wide-string calls convert to and from UTF-8
 * around the narrow map.
 */
#include "OspreySetup/setup_context.h"

#include <windows.h>

#include "base/hash.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"

namespace setup {

namespace {

template <typename Value>
bool SetValue(std::map<uint32_t, Value>* store, const std::string& key,
              const Value& value) {
  // insert never overwrites: its bool tells whether the hash was new, and when it was not, the
  // stored value is replaced in place. Example: setting "A" to "x" and then to "y" returns true,
  // then false, and leaves "y".
  std::pair<typename std::map<uint32_t, Value>::iterator, bool> inserted =
      store->insert(std::make_pair(base::Fnv1aHash(key), value));
  if (!inserted.second) inserted.first->second = value;
  return inserted.second;
}

template <typename Value>
bool GetValue(const std::map<uint32_t, Value>& store, const std::string& key,
              Value* value) {
  typename std::map<uint32_t, Value>::const_iterator it =
      store.find(base::Fnv1aHash(key));
  // A miss leaves *value untouched; only a hit assigns it.
  if (it == store.end()) return false;
  *value = it->second;
  return true;
}

}  // namespace

SetupContext::SetupContext() {}

SetupContext::~SetupContext() {}

// static
SetupContext* SetupContext::GetInstance() {
  return base::Singleton<SetupContext>::get();
}

bool SetupContext::SetString(const std::string& key,
                             const std::string& value) {
  return SetValue(&strings_, key, value);
}

bool SetupContext::SetWString(const std::string& key,
                              const std::wstring& value) {
  // The value shares the narrow map, so GetString on the same key returns the UTF-8 bytes and
  // GetWString returns the widened form.
  return SetValue(&strings_, key, base::WideToUTF8(value));
}

bool SetupContext::SetInt(const std::string& key, int32_t value) {
  return SetValue(&ints_, key, value);
}

bool SetupContext::GetString(const std::string& key,
                             std::string* value) const {
  DCHECK(value);
  if (!value) return false;
  return GetValue(strings_, key, value);
}

bool SetupContext::GetInt(const std::string& key, int32_t* value) const {
  DCHECK(value);
  if (!value) return false;
  return GetValue(ints_, key, value);
}

bool SetupContext::GetWString(const std::string& key,
                              std::wstring* value) const {
  // This get has no DCHECK; a null pointer only answers false.
  if (!value) return false;
  std::string utf8;
  const bool found = GetValue(strings_, key, &utf8);
  *value = found ? base::UTF8ToWide(utf8) : std::wstring();
  return found;
}

bool SetContextString(const std::string& key, const std::string& value) {
  return SetupContext::GetInstance()->SetString(key, value);
}

bool GetContextString(const std::string& key, std::string* value) {
  return SetupContext::GetInstance()->GetString(key, value);
}

bool SetContextWString(const std::string& key, const std::wstring& value) {
  return SetupContext::GetInstance()->SetWString(key, value);
}

bool GetContextWString(const std::string& key, std::wstring* value) {
  return SetupContext::GetInstance()->GetWString(key, value);
}

bool SetContextInt(const std::string& key, int32_t value) {
  return SetupContext::GetInstance()->SetInt(key, value);
}

}  // namespace setup
