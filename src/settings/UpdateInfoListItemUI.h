#pragma once
// One row of the update list: the name with its tick box, the current and
// the latest version, the status text, and the progress or done mark of a
// download. The row's user data is the installer's address.
#include "ui/ListContainerElement.h"

#include <string>

class COptionUI;

class CUpdateInfoListItemUI : public CListContainerElementUI {
public:
    static constexpr int kRowHeight = 50;
    static constexpr const wchar_t* kLayoutFile = L"XML/CustomControlXML/device_Update_list_item.xml";

    CUpdateInfoListItemUI();
    std::wstring GetClass() const override { return L"UpdateInfoListItemUI"; }
    void* GetInterface(std::wstring_view name) override;

    // 0 older than known, 1-2 newer version, 3 waiting for download,
    // 4 downloading, 5 downloaded, 6 updating, 7 up to date, 8 update failed,
    // 9 not checked (no answer from the server), 10 no updates offered.
    void SetStatus(int status);
    int GetStatus() const { return m_status; }
    static constexpr int kStatusCheckFailed = 9;
    // 10: a device the update service offers nothing for.
    static constexpr int kStatusNotOffered = 10;
    // Status 9 with the words that say why (a language key).
    void SetCheckFailed(const std::wstring& reasonKey);
    void SetName(const std::wstring& text);
    // The name as a language key, so that it follows the language.
    void SetNameKey(const std::wstring& key);
    void SetOldRev(const std::wstring& text);
    void SetNewRev(const std::wstring& text);
    std::wstring GetNewRev() const;
    void SetProgress(int percent);
    bool IsTicked() const;
    void SetTicked(bool ticked);
    void EnableTick(bool enable);
    bool IsRowHot() const { return m_rowHot; }

    void DoInit() override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;

private:
    CControlUI* Child(const wchar_t* name) const;
    COptionUI* Tick() const;

    int m_status = -1;
    bool m_rowHot = false;
};
