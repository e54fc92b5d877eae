#pragma once
// Decoded pictures by path (and mask colour), shared by every window.
// A file that is missing or cannot be decoded gives nullptr and one trace line.
#include "ui/RenderContext.h"

#include <map>
#include <memory>
#include <string>

class CImageCache {
public:
    std::shared_ptr<const TImageData> Get(const std::wstring& path, UiColor mask = 0);
    void Clear() { m_images.clear(); m_failed.clear(); }
    // Drops a file's pictures (every mask), e.g. before the file is removed.
    void Forget(const std::wstring& path);
    size_t Size() const { return m_images.size(); }

    // Decodes PNG/JPEG/BMP bytes with the host's decoder; false on anything
    // else, and without a host.
    static bool Decode(const std::string& bytes, TImageData& out);
    // The host (src/ui/qt) decodes with the image code it already has loaded:
    // a general picture library here would load its hundred-odd codec
    // libraries at start for a few small skin pictures.
    using Decoder = bool (*)(const std::string& bytes, TImageData& out);
    static void SetDecoder(Decoder decoder);

private:
    std::map<std::pair<std::wstring, UiColor>, std::shared_ptr<const TImageData>> m_images;
    std::map<std::pair<std::wstring, UiColor>, bool> m_failed;
};
