#pragma once
// The headset vendor's audio configuration library, loaded at run time from
// the SDK/ folder beside the executable. Two libraries ship there: the
// simulated one (for simulated headsets) and the one on the ALSA mixer (for
// real ones). The path is made from the program folder and one of those two
// fixed names only. A library that is missing, or lacks an entry point,
// leaves every call failing: the audio features stay inert.
#include "audiosdk/OsConfApi.h"

#include <string>

class CAudioSdk {
public:
    enum class ELibrary { Simulated, Alsa };

    CAudioSdk() = default;
    ~CAudioSdk();
    CAudioSdk(const CAudioSdk&) = delete;
    CAudioSdk& operator=(const CAudioSdk&) = delete;

    // The file of a library in the program folder's SDK/.
    static std::wstring LibraryPath(ELibrary library);
    // Loads and resolves; false (and nothing loaded) when the file or one of
    // the five entry points the program calls is missing.
    bool Load(ELibrary library);
    bool LoadFile(const std::wstring& path);
    bool IsLoaded() const { return m_handle != nullptr; }

    // The entry points; each returns non-zero without a library.
    int ConfLibInit();
    int CreateDeviceList();
    int GetDeviceCount(int32_t flow, int32_t* count);
    int GetDeviceById(int32_t flow, int32_t index, SOsEndpoint* endpoint);
    int PropertyControl(const SOsEndpoint& endpoint, const std::u16string& name, void** value, void** parameter,
                        int32_t direction);

private:
    void Unload();

    void* m_handle = nullptr;
    OsConfLibInitFn m_init = nullptr;
    OsCreateDeviceListFn m_createList = nullptr;
    OsGetDeviceCountFn m_count = nullptr;
    OsGetDeviceByIdFn m_byId = nullptr;
    OsPropertyControlFn m_property = nullptr;
    // Resolved, never called.
    OsUnusedFn m_unused[6] = {};
};
