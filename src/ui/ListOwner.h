#pragma once
// What list rows need from the list or combo that owns them.
#include "ui/UiTypes.h"

#include <string>

struct TListInfoUI {
    int font = -1;
    uint32_t textStyle = UI_DT_LEFT | UI_DT_VCENTER | UI_DT_SINGLELINE;
    UiRect textPadding{4, 0, 4, 0};
    UiColor textColor = 0xFF000000;
    UiColor bkColor = 0;
    UiColor selectedTextColor = 0xFF000000;
    UiColor selectedBkColor = 0xFFC1E3FF;
    UiColor hotTextColor = 0xFF000000;
    UiColor hotBkColor = 0xFFE9F5FF;
    UiColor disabledTextColor = 0xFFA0A0A0;
    UiColor disabledBkColor = 0xFFF0F0F0;
    UiColor lineColor = 0;
    std::wstring bkImage;
    std::wstring selectedImage;
    std::wstring hotImage;
    bool multiSelect = false;
};

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    // keyState carries kKeyStateCtrl for the multi-selection of lists.
    virtual bool SelectItem(int index, bool triggerEvent = true, uint32_t keyState = 0) = 0;
    // Applies the list's item-* attributes; true when the name was one of them.
    static bool SetItemAttribute(TListInfoUI& info, const std::wstring& name, const std::wstring& value);
};
