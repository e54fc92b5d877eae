#pragma once
// The input reports waiting for one open collection: a fixed ring of 64
// report slots, the depth of a hidraw handle's own queue. When it is full a
// new report is dropped, as the kernel does. Built once per open, so queuing
// and reading allocate nothing.
#include "platform/Event.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

enum class EHidIo { Ok, Timeout, Stopped, Failed };

class CHidInputQueue {
public:
    static constexpr size_t kDepth = 64;

    // slotSize: the longest report kept; longer ones are cut to it.
    explicit CHidInputQueue(size_t slotSize);
    CHidInputQueue(const CHidInputQueue&) = delete;
    CHidInputQueue& operator=(const CHidInputQueue&) = delete;

    // False when the report was dropped (queue full or shut).
    bool Push(const uint8_t* report, size_t length);
    // The source is gone or the handle closing: a waiting Pop and every later
    // one fail at once.
    void Shut();
    bool IsShut() const;

    // Takes the oldest report, zero-padded to the slot size (the collection's
    // input length) or cut to length. Ok with bytesRead set; Timeout; Stopped
    // when stop was set first; Failed once the queue is shut.
    EHidIo Pop(uint8_t* buffer, size_t length, size_t& bytesRead, uint32_t timeoutMs, const CEvent& stop);
    size_t Count() const;

private:
    const size_t m_slotSize;
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_slots;   // kDepth * m_slotSize
    size_t m_lengths[kDepth] = {};
    size_t m_head = 0;
    size_t m_count = 0;
    bool m_shut = false;
    CEvent m_ready{true};  // set while a report waits or the queue is shut
};
