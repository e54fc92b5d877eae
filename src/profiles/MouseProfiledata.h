#pragma once
// The mouse's profile data: DPI stages, pointer words and line correction.
#include "profiles/BasicProfiledata.h"

#include <array>

class CMouseProfiledata : public CBasicProfiledata {
public:
    // The stages of DPIStages merged into the member list: positions the
    // document has are overwritten, further ones appended; the list never
    // shrinks on load, so a profile with fewer stages keeps the extra ones of
    // the profile bound before. Also takes the active stage number.
    std::vector<DpiStage> LoadDpiStages();
    void StoreDpiStages(const std::vector<DpiStage>& stages);
    int GetActiveDpiStage() const { return m_activeStage; }
    void StoreActiveDpiStage(int stage);

    // DoubleClickTime | MouseSpeed << 16, PointerPrecision | ScorllPage << 16,
    // WheelScorlllinse | ReportStages.StageActive << 16.
    std::array<uint32_t, 3> LoadSystemStages();
    void StoreSystemStages(uint32_t w0, uint32_t w1, uint32_t w2);

    std::vector<CorrectRecord> LoadCorrectInfo();

private:
    std::vector<DpiStage> m_dpiStages;
    int m_activeStage = 0;
    std::array<uint32_t, 3> m_systemWords {};
    std::vector<CorrectRecord> m_correct;
};
