#pragma once
// What a control may draw. The model paints through this interface only;
// the Qt host implements it with QPainter, tests may record the calls.
#include "ui/UiTypes.h"

#include <memory>
#include <string>
#include <vector>

// A decoded picture: width x height pixels of 0xAARRGGBB, not premultiplied.
struct TImageData {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool hasAlpha = false;
    // The host keeps its own converted copy here (e.g. a QImage).
    mutable std::shared_ptr<void> hostCache;
};

struct TFontInfo {
    std::wstring family;
    int size = 12;  // pixels, already scaled to the window's DPI
    bool bold = false;
    bool underline = false;
    bool italic = false;
};

// One picture drawn from an image string (see ImageString.h).
struct TDrawImageParams {
    UiRect dest;         // window coordinates
    UiRect source;       // inside the picture; empty = whole picture
    UiRect corner;       // nine-patch borders in picture pixels
    UiRect destCorner;   // their drawn size in window pixels; all zero = as corner
    uint8_t fade = 255;  // overall opacity
    bool hole = false;   // nine-patch without the centre
    bool xtiled = false;
    bool ytiled = false;
    // Tint: with tintOn the picture's colour becomes tintColor, its opacity
    // scaled by tintLevel (0 shows nothing, 255 the full colour).
    bool tintOn = false;
    UiColor tintColor = 0;
    uint8_t tintLevel = 255;
};

class IRenderContext {
public:
    virtual ~IRenderContext() = default;
    virtual void PushClip(const UiRect& rc) = 0;
    virtual void PopClip() = 0;
    virtual void FillRect(const UiRect& rc, UiColor color) = 0;
    virtual void FillGradient(const UiRect& rc, UiColor from, UiColor to, bool vertical) = 0;
    virtual void DrawRect(const UiRect& rc, int size, UiColor color) = 0;
    virtual void FillRoundRect(const UiRect& rc, int rx, int ry, UiColor color) = 0;
    virtual void DrawRoundRect(const UiRect& rc, int rx, int ry, int size, UiColor color) = 0;
    virtual void DrawLine(UiPoint from, UiPoint to, int size, UiColor color) = 0;
    virtual void FillEllipse(const UiRect& rc, UiColor color) = 0;
    virtual void DrawEllipse(const UiRect& rc, int size, UiColor color) = 0;
    // Angles in degrees, counter-clockwise from 3 o'clock.
    virtual void FillPie(const UiRect& rc, double startDeg, double sweepDeg, UiColor color) = 0;
    virtual void DrawText(const UiRect& rc, const std::wstring& text, UiColor color, const TFontInfo& font, uint32_t format) = 0;
    virtual UiSize MeasureText(const std::wstring& text, const TFontInfo& font) = 0;
    virtual void DrawImage(const TImageData& image, const TDrawImageParams& params) = 0;

    // A window paint of many small pieces (the lights of a device picture)
    // walks the controls once over their bounding rectangle; a control that
    // touches none of the pieces is left alone. No pieces: all of it.
    void SetDirtyPieces(std::vector<UiRect> pieces) { m_dirtyPieces = std::move(pieces); }
    bool InDirtyArea(const UiRect& rc) const
    {
        if (m_dirtyPieces.empty())
            return true;
        for (const UiRect& piece : m_dirtyPieces)
            if (piece.Intersects(rc))
                return true;
        return false;
    }

private:
    std::vector<UiRect> m_dirtyPieces;
};
