#ifndef OSPREYSETUP_SETUP_CONTEXT_H_
#define OSPREYSETUP_SETUP_CONTEXT_H_

#include <stdint.h>

#include <map>
#include <string>

#include "base/memory/singleton.h"

namespace setup {

// The process-wide key/value store through which start-up code, the tasks
// and the dispatcher share what they found: one store of narrow (UTF-8)
// strings and one of 32-bit integers. Wide strings are kept as their UTF-8
// form. A key is known only by the 32-bit FNV-1a hash of its bytes; two keys
// with the same hash are the same entry. The two stores are independent.
//
// The stores take no lock: only one task of the graph runs at a time, and
// the dispatcher reads the store only after the writing task has returned.
// Only creating the instance is safe from several threads at once.
class SetupContext {
 public:
  // The one instance, made on first use and destroyed by the at-exit
  // manager; a use after that makes a fresh, empty one.
  static SetupContext* GetInstance();

  // Each set answers true when the key was new, false when an existing
  // value was replaced.
  bool SetString(const std::string& key, const std::string& value);
  bool SetWString(const std::string& key, const std::wstring& value);
  bool SetInt(const std::string& key, int32_t value);

  // Each get answers whether the key is present.
  // Narrow and integer gets leave |value| alone when the key is absent.
  bool GetString(const std::string& key, std::string* value) const;
  bool GetInt(const std::string& key, int32_t* value) const;
  // The wide get always assigns |value|: the UTF-16 form of the stored
  // bytes, or empty when the key is absent.
  bool GetWString(const std::string& key, std::wstring* value) const;

 private:
  friend struct base::DefaultSingletonTraits<SetupContext>;

  SetupContext();
  ~SetupContext();

  std::map<uint32_t, std::string> strings_;
  std::map<uint32_t, int32_t> ints_;

  SetupContext(const SetupContext&) = delete;
  SetupContext& operator=(const SetupContext&) = delete;
};

// Shorthands that use the process-wide instance.
bool SetContextString(const std::string& key, const std::string& value);
bool GetContextString(const std::string& key, std::string* value);
bool SetContextWString(const std::string& key, const std::wstring& value);
bool GetContextWString(const std::string& key, std::wstring* value);
bool SetContextInt(const std::string& key, int32_t value);

}  // namespace setup

#endif  // OSPREYSETUP_SETUP_CONTEXT_H_
