/*
 * Maps the mouse part of a profile section: DPI stages, three packed system words and
 * line-correction records. Loads read GetSection through the tolerant accessors and cache the
 * result in members; stores update the members and write through JsonSlot into WritableSection.
 * The third system word is built from two sections: WheelScorlllinse from SystemStages in its low
 * half, and ReportStages.StageActive in bits 16 to 23. Stores write each value back to the section
 * it was loaded from.
 */
#include "profiles/MouseProfiledata.h"

#include "profiles/JsonAccess.h"

std::vector<DpiStage> CMouseProfiledata::LoadDpiStages()
{
    const Json::Value& dpi = JsonMember(GetSection(), "DPIStages");
    // Without a DPIStages object, both the cached list and the active stage are left as they were.
    if (!dpi.isObject())
        return m_dpiStages;
    // The active stage is taken before the list is checked, so it updates even when StageDPIs is
    // missing.
    m_activeStage = JsonToByte(JsonMember(dpi, "StageActive"));
    const Json::Value& list = JsonMember(dpi, "StageDPIs");
    if (!list.isArray())
        return m_dpiStages;
    // An element that is not an object reads as a stage of all zeros.
    for (Json::ArrayIndex j = 0; j < list.size(); ++j) {
        const Json::Value& e = list[j];
        DpiStage s;
        s.StageActive = JsonToByte(JsonMember(e, "StageActive"));
        s.StageXY = JsonToByte(JsonMember(e, "StageXY"));
        s.StageDPIX = JsonToU16(JsonMember(e, "StageDPIX"));
        s.StageDPIY = JsonToU16(JsonMember(e, "StageDPIY"));
        s.Red = JsonToByte(JsonMember(e, "StageColorR"));
        s.Green = JsonToByte(JsonMember(e, "StageColorG"));
        s.Blue = JsonToByte(JsonMember(e, "StageColorB"));
        // With 5 cached stages and 3 in the document, positions 0 to 2 are replaced and 3 to 4 are
        // kept; with 6 in the document, one is appended.
        if (j < m_dpiStages.size())
            m_dpiStages[j] = s;
        else
            m_dpiStages.push_back(s);
    }
    return m_dpiStages;
}

void CMouseProfiledata::StoreDpiStages(const std::vector<DpiStage>& stages)
{
    m_dpiStages = stages;
    // Storing fewer stages than the document holds leaves the extra trailing entries in the
    // document.
    Json::Value& list = JsonSlot(JsonSlot(WritableSection(), "DPIStages"), "StageDPIs");
    for (size_t j = 0; j < stages.size(); ++j) {
        Json::Value& e = JsonSlot(list, static_cast<Json::ArrayIndex>(j));
        JsonSlot(e, "StageActive") = stages[j].StageActive;
        JsonSlot(e, "StageXY") = stages[j].StageXY;
        JsonSlot(e, "StageDPIX") = stages[j].StageDPIX;
        JsonSlot(e, "StageDPIY") = stages[j].StageDPIY;
        JsonSlot(e, "StageColorR") = stages[j].Red;
        JsonSlot(e, "StageColorG") = stages[j].Green;
        JsonSlot(e, "StageColorB") = stages[j].Blue;
    }
}

void CMouseProfiledata::StoreActiveDpiStage(int stage)
{
    m_activeStage = stage;
    // The active stage sits beside StageDPIs, not inside any stage.
    JsonSlot(JsonSlot(WritableSection(), "DPIStages"), "StageActive") = stage;
}

std::array<uint32_t, 3> CMouseProfiledata::LoadSystemStages()
{
    const Json::Value& o = JsonMember(GetSection(), "SystemStages");
    const Json::Value& report = JsonMember(GetSection(), "ReportStages");
    // Only the low 16 bits of WheelScorlllinse are kept.
    uint32_t w2 = JsonToU16(JsonMember(o, "WheelScorlllinse"));
    if (report.isObject())
        w2 |= uint32_t(JsonToByte(JsonMember(report, "StageActive"))) << 16;
    m_systemWords = {
        uint32_t(JsonToU16(JsonMember(o, "DoubleClickTime"))) | uint32_t(JsonToU16(JsonMember(o, "MouseSpeed"))) << 16,
        uint32_t(JsonToU16(JsonMember(o, "PointerPrecision"))) | uint32_t(JsonToU16(JsonMember(o, "ScorllPage"))) << 16,
        w2};
    return m_systemWords;
}

void CMouseProfiledata::StoreSystemStages(uint32_t w0, uint32_t w1, uint32_t w2)
{
    m_systemWords = {w0, w1, w2};
    Json::Value& o = JsonSlot(WritableSection(), "SystemStages");
    JsonSlot(o, "DoubleClickTime") = w0 & 0xFFFF;
    JsonSlot(o, "MouseSpeed") = w0 >> 16;
    JsonSlot(o, "PointerPrecision") = w1 & 0xFFFF;
    JsonSlot(o, "ScorllPage") = w1 >> 16;
    JsonSlot(o, "WheelScorlllinse") = w2 & 0xFFFF;
    // This creates ReportStages when it is missing. Only bits 16 to 23 of w2 are stored; higher
    // bits are dropped.
    JsonSlot(JsonSlot(WritableSection(), "ReportStages"), "StageActive") = (w2 >> 16) & 0xFF;
}

std::vector<CorrectRecord> CMouseProfiledata::LoadCorrectInfo()
{
    const Json::Value& list = JsonMember(GetSection(), "CorrectInfo");
    // The list is rebuilt from scratch, unlike the DPI stages, so records of a previously loaded
    // profile never remain; a missing or non-array value gives an empty list.
    m_correct.assign(list.isArray() ? list.size() : 0, CorrectRecord {});
    for (size_t i = 0; i < m_correct.size(); ++i) {
        // The index is always below list.size(), and list is an array here, so the lookup stays in
        // range.
        const Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
        m_correct[i].CorrectPixThresh = JsonToByte(JsonMember(e, "CorrectPixThresh"));
        m_correct[i].CorrectMinSq = JsonToByte(JsonMember(e, "CorrectMinSq"));
        m_correct[i].CorrectSelect = JsonToByte(JsonMember(e, "CorrectSelect"));
        // A name that is not a string reads as empty.
        m_correct[i].CorrectName = JsonToWString(JsonMember(e, "CorrectName"));
    }
    return m_correct;
}
