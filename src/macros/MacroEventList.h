#pragma once
// The event list of the macro being edited, apart from its drawing: rows
// (an event object and the text of its delay field), the selected row, and
// recording. The macro panel shows these rows and saves them after every
// change; tests drive the list directly or through the panel.
//
// Recording comes in four forms, each with its own memory of the last key
// and mouse message (so auto-repeat and repeated messages are dropped):
// append at the end, insert above the selected row, insert below it, and
// replace the key or button of the selected row.
#include <json/value.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SMacroRow {
    Json::Value event;
    std::string delay;  // what the delay field holds
};

class CMacroEventList {
public:
    static constexpr size_t kMaxRecordedRows = 4000;
    static constexpr uint32_t kDefaultFixedDelay = 50;

    enum class EForm { Append = 0, Above = 1, Below = 2, Replace = 3 };
    enum class ETimeMode { RealTime = 1, FixedTime = 2, NoTime = 3 };

    // Windows mouse messages of the capture.
    enum : uint32_t {
        kMsgLeftDown = 0x201, kMsgLeftUp = 0x202, kMsgRightDown = 0x204, kMsgRightUp = 0x205,
        kMsgMiddleDown = 0x207, kMsgMiddleUp = 0x208, kMsgXDown = 0x20B, kMsgXUp = 0x20C,
        kMsgMouseMove = 0x200, kMsgWheel = 0x20A,
    };
    enum : uint32_t { kXButton1 = 1, kXButton2 = 2 };
    // Mouse buttons as events carry them.
    enum : int { kLeft = 0x01, kRight = 0x02, kMiddle = 0x04, kBack = 0x08, kForward = 0x10 };

    // Rows.
    const std::vector<SMacroRow>& Rows() const { return m_rows; }
    size_t Count() const { return m_rows.size(); }
    // From a macro file's events: each delay field shows its stored delay.
    void SetEvents(const std::vector<Json::Value>& events);
    // The events to save: each with Delay replaced by its field (an empty
    // field saves as "0").
    std::vector<Json::Value> Events() const;
    void Clear();
    int Selected() const { return m_selected; }
    void Select(int row);  // out of range: no selection
    // A delay field was edited: digits only, at most 6 characters, held to
    // 0..65535. The text the field then shows.
    std::string SetDelay(int row, const std::string& text);

    // Recording.
    void StartRecording(ETimeMode mode, uint64_t nowMs);
    ETimeMode TimeMode() const { return m_mode; }
    void SetFixedDelay(uint32_t ms) { m_fixedDelay = ms > 65535 ? 65535 : ms; }
    uint32_t FixedDelay() const { return m_fixedDelay; }
    // A key from the capture: true when a row was added or changed.
    bool RecordKey(EForm form, bool press, uint16_t vk, bool extended, uint64_t nowMs);
    // A mouse button message from the capture (xButton for 0x20B/0x20C).
    // onStopButton: a left press or release there stops recording, not
    // records.
    bool RecordMouse(EForm form, uint32_t message, uint32_t xButton, bool onStopButton, uint64_t nowMs);

    // Rows from the mouse menu and the movement editor: below the selected
    // row (below the first when none is selected), selected, fixed delay.
    void InsertMenuEvent(bool press, int button, int type);
    // "left_down", "middle_click", ...: false for any other name.
    bool InsertMenuItem(const std::string& item);
    // Movement editor: direction 0 left, 1 right, 2 up, 3 down; distance
    // keeps its low byte.
    void InsertMove(int direction, uint32_t distance);

    // Editing the selected row. False when nothing changed.
    bool DeleteSelected();
    bool DeleteAll();
    bool MoveToTop();
    bool MoveToBottom();
    bool MoveUp();
    bool MoveDown();

private:
    struct SLast {
        bool keyDown = false;
        uint16_t vk = 0;
        bool extended = false;
        uint32_t mouse = 0;
    };
    bool Place(EForm form, Json::Value event, uint64_t nowMs);
    bool MoveSelected(int to);

    std::vector<SMacroRow> m_rows;
    int m_selected = -1;
    ETimeMode m_mode = ETimeMode::RealTime;
    uint32_t m_fixedDelay = kDefaultFixedDelay;
    uint64_t m_lastTick = 0;
    bool m_recordedBefore = false;
    std::array<SLast, 4> m_last{};
};
