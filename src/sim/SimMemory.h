#pragma once
// One memory area of a simulated device: a fixed-size byte array with
// bounds-checked access. Every model keeps its memories in this type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSimMemory {
public:
    CSimMemory() = default;
    explicit CSimMemory(size_t size, uint8_t fill = 0) : m_bytes(size, fill) {}

    size_t Size() const { return m_bytes.size(); }
    // True when [offset, offset + length) lies inside (overflow safe).
    bool Contains(size_t offset, size_t length) const;
    bool Read(size_t offset, uint8_t* out, size_t length) const;
    bool Write(size_t offset, const uint8_t* data, size_t length);
    // Bytes from offset, at most length of them (clipped at the end).
    std::vector<uint8_t> Bytes(size_t offset = 0, size_t length = SIZE_MAX) const;
    // Replaces the whole content; a shorter source leaves the tail as it was.
    void Assign(const std::vector<uint8_t>& bytes);
    void Fill(uint8_t value);
    uint8_t At(size_t offset) const { return offset < m_bytes.size() ? m_bytes[offset] : 0; }

    // Lower-case hex of the whole memory, for the demo's state file.
    std::string ToHex() const;
    // False (memory unchanged) unless text is hex of exactly Size() bytes.
    bool FromHex(const std::string& text);

private:
    std::vector<uint8_t> m_bytes;
};
