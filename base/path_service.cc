#include "base/path_service.h"

#include <unordered_map>

#include "base/hash.h"
#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/synchronization/lock.h"

namespace base {

namespace {

typedef bool (*ProviderFunc)(int key, FilePath* result);

// One entry of the provider list.
struct Provider {
  ProviderFunc func;
  Provider* next;
};

// The list: the Windows provider first, then the base provider.
Provider g_base_provider = {PathProvider, NULL};
Provider g_win_provider = {PathProviderWin, &g_base_provider};

struct KeyHash {
  size_t operator()(int key) const { return Fnv1aHash(&key, sizeof(key)); }
};
typedef std::unordered_map<int, FilePath, KeyHash> PathMap;

struct PathData {
  PathData() : providers(&g_win_provider) {}

  Lock lock;
  PathMap cache;      // answers found so far
  PathMap overrides;  // answers set by Override
  Provider* providers;
};

// Made on first use, destroyed by the at-exit manager.
LazyInstance<PathData> g_path_data = LAZY_INSTANCE_INITIALIZER;

PathData* GetPathData() {
  return g_path_data.Get();
}

bool GetCurrentDirectory(FilePath* path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
  if (length == 0 || length >= MAX_PATH) return false;
  *path = FilePath(FilePath::StringType(buffer, length));
  path->StripTrailingSeparators();
  return true;
}

}  // namespace

// static
bool PathService::Get(int key, FilePath* path) {
  PathData* path_data = GetPathData();
  DCHECK(path_data);
  DCHECK(path);
  DCHECK_GE(key, DIR_CURRENT) << "key >= base::DIR_CURRENT";

  // The current directory may change at any time: never cached.
  if (key == DIR_CURRENT) return GetCurrentDirectory(path);

  {
    AutoLock locked(path_data->lock);
    PathMap::const_iterator it = path_data->cache.find(key);
    if (it != path_data->cache.end()) {
      *path = it->second;
      return true;
    }
    it = path_data->overrides.find(key);
    if (it != path_data->overrides.end()) {
      *path = it->second;
      return true;
    }
  }

  // Providers run outside the lock: they may ask the service for other
  // keys. Two threads may compute the same key at once; both store the
  // same answer.
  FilePath found;
  bool answered = false;
  for (Provider* provider = path_data->providers; provider;
       provider = provider->next) {
    if (provider->func(key, &found)) {
      answered = true;
      break;
    }
    DCHECK(found.empty()) << "provider should not have modified path";
  }
  if (!answered || found.empty()) return false;

  {
    AutoLock locked(path_data->lock);
    path_data->cache[key] = found;
  }
  *path = found;
  return true;
}

// static
bool PathService::Override(int key, const FilePath& path) {
  if (key <= DIR_CURRENT || path.empty()) return false;
  PathData* path_data = GetPathData();
  AutoLock locked(path_data->lock);
  path_data->cache.clear();
  path_data->overrides[key] = path;
  return true;
}

}  // namespace base
