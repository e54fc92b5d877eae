/*
 * Loads skin pictures through the resource manager, decodes them with a decoder the host installs,
 * and caches each result by path and mask colour. Failures are remembered under the same key, so a
 * bad file is read and traced once until Forget or Clear. The decoder sits in an atomic global, so
 * installing it and decoding may happen on different threads.
 */
#include "ui/ImageCache.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "ui/ResourceManager.h"

#include <atomic>

namespace {

std::atomic<CImageCache::Decoder> g_decoder{nullptr};

} // namespace

void CImageCache::SetDecoder(Decoder decoder)
{
    g_decoder = decoder;
}

bool CImageCache::Decode(const std::string& bytes, TImageData& out)
{
    // The pointer is loaded once, so the null check and the call use the same decoder.
    const Decoder decoder = g_decoder;
    if (bytes.empty() || !decoder || !decoder(bytes, out))
        return false;
    // Output whose pixel count is not width times height is rejected. The product is taken in
    // size_t so that large sizes do not overflow int.
    return out.width > 0 && out.height > 0
        && out.pixels.size() == static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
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
    // A file larger than 64 MiB (64 << 20 bytes) is not read.
    if (!CResourceManager::ReadSkinFile(path, bytes, 64u << 20) || !Decode(bytes, *image)) {
        DebugTraceF("ui: image not loaded: %s", ToUtf8(path).c_str());
        m_failed[key] = true;
        return nullptr;
    }
    if (mask != 0) {
        // Only the RGB bits are compared. Matching pixels become 0, which is fully transparent,
        // and the cached copy keeps the mask, so the same path with a different mask is a separate
        // entry.
        for (auto& p : image->pixels)
            if ((p & 0x00FFFFFFu) == (mask & 0x00FFFFFFu))
                p = 0;
        image->hasAlpha = true;
    }
    m_images[key] = image;
    return image;
}

void CImageCache::Forget(const std::wstring& path)
{
    // Both loaded and failed entries for the path are removed, under every mask.
    std::erase_if(m_images, [&path](const auto& entry) { return entry.first.first == path; });
    std::erase_if(m_failed, [&path](const auto& entry) { return entry.first.first == path; });
}
