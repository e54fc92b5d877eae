/*
 * Binds the audio configuration library with dlopen and dlsym and forwards calls to its entry
 * points. LoadFile clears any earlier binding, resolves every symbol, and keeps the handle only
 * when all five required entry points resolved. Each wrapper checks its pointer and returns -1
 * when it is null, so calls made with no library loaded fail without touching one.
 */
#include "devices/headset/AudioSdk.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <dlfcn.h>

CAudioSdk::~CAudioSdk()
{
    // The library stays loaded for the process: its own threads or state may
    // outlive the last call.
}

std::wstring CAudioSdk::LibraryPath(ELibrary library)
{
    return GetProgramFolder() + (library == ELibrary::Simulated ? L"SDK/osConfLib-sim.so" : L"SDK/osConfLib-alsa.so");
}

bool CAudioSdk::Load(ELibrary library)
{
    return LoadFile(LibraryPath(library));
}

bool CAudioSdk::LoadFile(const std::wstring& path)
{
    // Earlier pointers are cleared before resolving, so a failed load leaves nothing half bound.
    // The old handle is dropped, not closed, which matches the destructor.
    Unload();
    // An absolute path: no search of other folders. The library finds its own
    // dependencies beside itself ($ORIGIN in its run path).
    void* handle = dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        DebugTraceF("audio library not loaded: %s", ToUtf8(path).c_str());
        return false;
    }
    auto resolve = [handle](const char* name) { return dlsym(handle, name); };
    m_init = reinterpret_cast<OsConfLibInitFn>(resolve("ConfLibInit"));
    m_createList = reinterpret_cast<OsCreateDeviceListFn>(resolve("CreateDeviceList"));
    m_count = reinterpret_cast<OsGetDeviceCountFn>(resolve("GetDeviceCount"));
    m_byId = reinterpret_cast<OsGetDeviceByIdFn>(resolve("GetDeviceById"));
    m_property = reinterpret_cast<OsPropertyControlFn>(resolve("PropertyControl"));
    const char* unused[] = {"RegisterCallbackFunction", "ConfLibUnInit", "ShowAsioPanel",
                            "PlayTestSound", "StopTestSound", "CloseTestSound"};
    // These six symbols are optional: a null one does not fail the load.
    for (size_t i = 0; i < std::size(unused); ++i)
        m_unused[i] = reinterpret_cast<OsUnusedFn>(resolve(unused[i]));
    // On failure the handle is closed and the pointers resolved so far are cleared, so IsLoaded
    // stays false.
    if (!m_init || !m_createList || !m_count || !m_byId || !m_property) {
        DebugTrace("audio library: an entry point is missing");
        dlclose(handle);
        Unload();
        return false;
    }
    m_handle = handle;
    return true;
}

void CAudioSdk::Unload()
{
    m_handle = nullptr;
    m_init = nullptr;
    m_createList = nullptr;
    m_count = nullptr;
    m_byId = nullptr;
    m_property = nullptr;
    for (auto& f : m_unused)
        f = nullptr;
}

int CAudioSdk::ConfLibInit()
{
    // -1 is the non-zero failure every wrapper returns when unbound.
    return m_init ? m_init() : -1;
}

int CAudioSdk::CreateDeviceList()
{
    return m_createList ? m_createList() : -1;
}

int CAudioSdk::GetDeviceCount(int32_t flow, int32_t* count)
{
    return m_count ? m_count(flow, count) : -1;
}

int CAudioSdk::GetDeviceById(int32_t flow, int32_t index, SOsEndpoint* endpoint)
{
    return m_byId ? m_byId(flow, index, endpoint) : -1;
}

int CAudioSdk::PropertyControl(const SOsEndpoint& endpoint, const std::u16string& name, void** value,
                               void** parameter, int32_t direction)
{
    // The name goes to the library as a null-terminated UTF-16 pointer that stays valid only for
    // the call.
    return m_property ? m_property(endpoint, name.c_str(), value, parameter, direction) : -1;
}
