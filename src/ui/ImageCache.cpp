#include "ui/ImageCache.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "ui/ResourceManager.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

bool CImageCache::Decode(const std::string& bytes, TImageData& out)
{
    if (bytes.empty())
        return false;
    cv::Mat raw;
    try {
        cv::Mat buf(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
        raw = cv::imdecode(buf, cv::IMREAD_UNCHANGED);
        if (raw.empty() || raw.depth() != CV_8U)
            return false;
        cv::Mat bgra;
        switch (raw.channels()) {
        case 1: cv::cvtColor(raw, bgra, cv::COLOR_GRAY2BGRA); break;
        case 3: cv::cvtColor(raw, bgra, cv::COLOR_BGR2BGRA); break;
        case 4: bgra = raw; out.hasAlpha = true; break;
        default: return false;
        }
        out.width = bgra.cols;
        out.height = bgra.rows;
        out.pixels.resize(static_cast<size_t>(out.width) * out.height);
        // B,G,R,A bytes in memory are 0xAARRGGBB on a little-endian machine.
        for (int y = 0; y < out.height; ++y)
            std::memcpy(&out.pixels[static_cast<size_t>(y) * out.width], bgra.ptr(y), static_cast<size_t>(out.width) * 4);
    } catch (const cv::Exception&) {
        return false;
    }
    return out.width > 0 && out.height > 0;
}

std::shared_ptr<const TImageData> CImageCache::Get(const std::wstring& path, UiColor mask)
{
    auto key = std::make_pair(path, mask);
    if (auto it = m_images.find(key); it != m_images.end())
        return it->second;
    if (m_failed.count(key))
        return nullptr;
    std::string bytes;
    auto image = std::make_shared<TImageData>();
    if (!CResourceManager::ReadSkinFile(path, bytes, 64u << 20) || !Decode(bytes, *image)) {
        DebugTraceF("ui: image not loaded: %s", ToUtf8(path).c_str());
        m_failed[key] = true;
        return nullptr;
    }
    if (mask != 0) {
        for (auto& p : image->pixels)
            if ((p & 0x00FFFFFFu) == (mask & 0x00FFFFFFu))
                p = 0;
        image->hasAlpha = true;
    }
    m_images[key] = image;
    return image;
}
