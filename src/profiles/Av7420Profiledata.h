#pragma once
// The headset's profile data: audio settings and equaliser curves.
#include "profiles/BasicProfiledata.h"

#include <array>

class CAv7420Profiledata : public CBasicProfiledata {
public:
    static constexpr int kBands = 10;
    static constexpr int kCustomEqType = 13;

    // MagicEnable, MagicType, EqType, CustomEqSeletIndex, MicInSelect,
    // MicInValue, MicMoniterSelect, MicMoniterValue, as full integers.
    std::array<int32_t, 8> LoadSystemSetStages();
    void StoreSystemSetStages(const std::array<int32_t, 8>& values);

    // The stored curve of a preset. Preset 0 and numbers above 13 (or below 0)
    // mean preset 1; 13, the custom equaliser, has no preset curve: the load
    // is empty and the store does nothing. A missing curve is created as zeros.
    std::vector<int32_t> LoadEqValues(int type);
    void StoreEqValues(int type, const std::vector<int32_t>& values);

    std::vector<std::wstring> LoadCustomEqNames();
    void StoreCustomEqNames(const std::vector<std::wstring>& names);

    // The curve of custom equaliser n (0..255; other numbers read as zeros
    // and are never created).
    std::vector<int32_t> LoadCustomEqValues(int n);
    void StoreCustomEqValues(int n, const std::vector<int32_t>& values);

    // The preset number an equaliser type is stored under, -1 for custom.
    static int EqPresetOf(int type);

private:
    std::vector<int32_t> LoadCurve(const char* key, int index);
    void StoreCurve(const char* key, int index, const std::vector<int32_t>& values);

    std::array<int32_t, 8> m_systemSet {};
};
