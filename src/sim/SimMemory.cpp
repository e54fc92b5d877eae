/*
 * Bounds-checked access to one fixed-size byte array. Read and Write go through Contains, so a
 * request that runs past the end fails whole rather than in part, while Bytes clips at the end and
 * Assign copies only what fits. ToHex and FromHex carry the whole array as two digits per byte:
 * ToHex writes lower case, and FromHex takes either case and changes nothing unless every pair
 * parses.
 */
#include "sim/SimMemory.h"

#include <algorithm>
#include <cstring>

bool CSimMemory::Contains(size_t offset, size_t length) const
{
    // Subtracting instead of adding avoids wrap-around: with size 16, offset 10 and length
    // SIZE_MAX, offset + length would overflow, but 16 - 10 = 6 < length rejects it. An offset
    // equal to the size with length 0 is accepted.
    return offset <= m_bytes.size() && length <= m_bytes.size() - offset;
}

bool CSimMemory::Read(size_t offset, uint8_t* out, size_t length) const
{
    if (!Contains(offset, length))
        return false;
    // A zero length skips memcpy, so a null buffer is accepted then.
    if (length)
        std::memcpy(out, m_bytes.data() + offset, length);
    return true;
}

bool CSimMemory::Write(size_t offset, const uint8_t* data, size_t length)
{
    if (!Contains(offset, length))
        return false;
    if (length)
        std::memcpy(m_bytes.data() + offset, data, length);
    return true;
}

std::vector<uint8_t> CSimMemory::Bytes(size_t offset, size_t length) const
{
    if (offset >= m_bytes.size())
        return {};
    const size_t n = std::min(length, m_bytes.size() - offset);
    return std::vector<uint8_t>(m_bytes.begin() + offset, m_bytes.begin() + offset + n);
}

void CSimMemory::Assign(const std::vector<uint8_t>& bytes)
{
    std::copy_n(bytes.begin(), std::min(bytes.size(), m_bytes.size()), m_bytes.begin());
}

void CSimMemory::Fill(uint8_t value) { std::fill(m_bytes.begin(), m_bytes.end(), value); }

std::string CSimMemory::ToHex() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text(m_bytes.size() * 2, '0');
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        text[2 * i] = digits[m_bytes[i] >> 4];
        text[2 * i + 1] = digits[m_bytes[i] & 0x0F];
    }
    return text;
}

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

bool CSimMemory::FromHex(const std::string& text)
{
    if (text.size() != m_bytes.size() * 2)
        return false;
    std::vector<uint8_t> bytes(m_bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    m_bytes = std::move(bytes);
    return true;
}
