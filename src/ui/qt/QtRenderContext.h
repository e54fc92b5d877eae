#pragma once
// IRenderContext on a QPainter (a widget, or a QImage for PNG output).
#include "ui/RenderContext.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStaticText>

// The toolkit's rectangles keep right and bottom; Qt's keep width and height.
inline QRect ToQRect(const UiRect& rc)
{
    return QRect(rc.left, rc.top, rc.Width(), rc.Height());
}

inline UiRect ToUiRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// What a window paints again and again: laid-out texts and antialiased
// round rectangles. A device picture repaints the same key captions and key
// outlines dozens of times a second; shaping and stroking them anew is most
// of a paint. One cache per window, used on its UI thread only.
class CQtPaintCache {
public:
    struct SText {
        QFont font;
        QStaticText text;
        QSizeF size;
    };
    // The text laid out for a box of width w (wrapped there when wrap is set,
    // elided there when elide is set).
    const SText& Text(const QString& text, const TFontInfo& font, int w, int alignment, bool wrap, bool elide);
    // A round rectangle of w x h drawn into a transparent picture; nullptr
    // when it is too large to keep (the caller draws it directly).
    const QImage* RoundRect(int w, int h, int rx, int ry, int pen, UiColor colour, qreal dpr);

private:
    static constexpr int kMaxTexts = 4096;
    static constexpr int kMaxShapes = 256;
    static constexpr int kMaxShapePixels = 160 * 160;
    QHash<QString, SText> m_texts;
    struct SShapeKey {
        int w, h, rx, ry, pen;
        UiColor colour;
        int dprPercent;
        bool operator==(const SShapeKey&) const = default;
    };
    friend size_t qHash(const SShapeKey& k, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, k.w, k.h, k.rx, k.ry, k.pen, k.colour, k.dprPercent);
    }
    QHash<SShapeKey, QImage> m_shapes;
};

class CQtRenderContext : public IRenderContext {
public:
    explicit CQtRenderContext(QPainter& painter, CQtPaintCache* cache = nullptr);

    void PushClip(const UiRect& rc) override;
    void PopClip() override;
    void FillRect(const UiRect& rc, UiColor color) override;
    void FillGradient(const UiRect& rc, UiColor from, UiColor to, bool vertical) override;
    void DrawRect(const UiRect& rc, int size, UiColor color) override;
    void FillRoundRect(const UiRect& rc, int rx, int ry, UiColor color) override;
    void DrawRoundRect(const UiRect& rc, int rx, int ry, int size, UiColor color) override;
    void DrawLine(UiPoint from, UiPoint to, int size, UiColor color) override;
    void FillEllipse(const UiRect& rc, UiColor color) override;
    void DrawEllipse(const UiRect& rc, int size, UiColor color) override;
    void FillPie(const UiRect& rc, double startDeg, double sweepDeg, UiColor color) override;
    void DrawText(const UiRect& rc, const std::wstring& text, UiColor color, const TFontInfo& font, uint32_t format) override;
    UiSize MeasureText(const std::wstring& text, const TFontInfo& font) override;
    void DrawImage(const TImageData& image, const TDrawImageParams& params) override;

    static QFont ToQFont(const TFontInfo& font);
    // The picture as a premultiplied QImage, converted once per picture.
    static const QImage& ToQImage(const TImageData& image);

private:
    void PaintRoundRect(const UiRect& rc, int rx, int ry, int pen, UiColor color);

    QPainter& m_p;
    CQtPaintCache* m_cache;
    int m_clipDepth = 0;
};
