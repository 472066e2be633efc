// pinned_list_stub.dll: an in-process COM server that stands in for the
// shell's pinned list (CLSID_StartMenuPin, IStartMenuPinnedList), which Wine
// does not provide. The unpin tests register it in the test prefix under
// the shell's class identifier while they run.
//
// RemoveFromList(item) does what the shell visibly does to the pinned
// folders: it deletes the pinned shortcut file the item names. It also
// appends the item's file-system path as one UTF-8 line to the file named
// by the environment variable LUMO_PINNED_LIST_RECORD (when set), so that a
// test can see which items were unpinned and in which order; an item
// without a file-system path is recorded as "<no path>".
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

namespace {

// {A2A9545D-A0C2-42B4-9708-A0B2BADD77C8}
const CLSID kClsidStartMenuPin = {
    0xa2a9545d, 0xa0c2, 0x42b4, {0x97, 0x08, 0xa0, 0xb2, 0xba, 0xdd, 0x77, 0xc8}};
// {4CD19ADA-25A5-4A32-B3B7-347BEE5BE36B}
const IID kIidStartMenuPinnedList = {
    0x4cd19ada, 0x25a5, 0x4a32, {0xb3, 0xb7, 0x34, 0x7b, 0xee, 0x5b, 0xe3, 0x6b}};

// Objects alive plus server locks: the DLL may be unloaded at zero.
LONG g_server_references = 0;

void AppendToRecord(const wchar_t* line) {
  wchar_t record[MAX_PATH] = {0};
  const DWORD length =
      GetEnvironmentVariableW(L"LUMO_PINNED_LIST_RECORD", record, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  HANDLE file = CreateFileW(record, FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  char utf8[4 * MAX_PATH];
  int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8,
                                 sizeof(utf8) - 1, NULL, NULL);
  if (size > 0) {
    utf8[size - 1] = '\n';  // in place of the NUL
    DWORD written = 0;
    WriteFile(file, utf8, static_cast<DWORD>(size), &written, NULL);
  }
  CloseHandle(file);
}

class PinnedList final : public IStartMenuPinnedList {
 public:
  PinnedList() : references_(1) {
    InterlockedIncrement(&g_server_references);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, kIidStartMenuPinnedList)) {
      *object = static_cast<IStartMenuPinnedList*>(this);
      AddRef();
      return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return InterlockedIncrement(&references_);
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE RemoveFromList(IShellItem* item) override {
    if (!item) return E_INVALIDARG;
    wchar_t* path = NULL;
    const HRESULT result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(result) || !path) {
      AppendToRecord(L"<no path>");
      return FAILED(result) ? result : E_FAIL;
    }
    AppendToRecord(path);
    DeleteFileW(path);
    CoTaskMemFree(path);
    return S_OK;
  }

 private:
  ~PinnedList() { InterlockedDecrement(&g_server_references); }

  LONG references_;
};

class PinnedListFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
  }
  // The factory is a static object.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                           void** object) override {
    if (!object) return E_POINTER;
    *object = NULL;
    if (outer) return CLASS_E_NOAGGREGATION;
    PinnedList* list = new PinnedList();
    const HRESULT result = list->QueryInterface(riid, object);
    list->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_server_references);
    else
      InterlockedDecrement(&g_server_references);
    return S_OK;
  }
};

PinnedListFactory g_factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid,
                                                   REFIID riid,
                                                   void** object) {
  if (!object) return E_POINTER;
  *object = NULL;
  if (!IsEqualCLSID(clsid, kClsidStartMenuPin))
    return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_server_references == 0 ? S_OK : S_FALSE;
}
