#pragma once
// The power and link status of a device: battery percentage and bar, charge
// state, wireless logo and, for the mousepad, the phone on its charger.
#include "ui/HorizontalLayout.h"

#include <cstddef>
#include <cstdint>

class CLabelUI;
class CProgressUI;

class CMpDevicePowerUI : public CHorizontalLayoutUI {
public:
    static constexpr size_t kStatusSize = 6;

    std::wstring GetClass() const override { return L"MpDevicePower"; }
    void* GetInterface(std::wstring_view name) override;

    void SetType(int type, int parameter);
    int GetType() const { return m_type; }
    int GetParameter() const { return m_parameter; }
    void SetPowerVisible(bool visible);
    // The 6-byte status block of command 0x1A; shorter blocks are ignored.
    void SetStatus(const uint8_t* status, size_t length);

private:
    bool FindChildren();

    int m_type = 0;
    int m_parameter = 0;
    CControlUI* m_layout = nullptr;
    CLabelUI* m_value = nullptr;
    CControlUI* m_wireless = nullptr;
    CProgressUI* m_progress = nullptr;
    CControlUI* m_chargeState = nullptr;
    CLabelUI* m_phoneType = nullptr;
};
