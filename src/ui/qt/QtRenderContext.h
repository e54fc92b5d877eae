#pragma once
// IRenderContext on a QPainter (a widget, or a QImage for PNG output).
#include "ui/RenderContext.h"

#include <QPainter>

class CQtRenderContext : public IRenderContext {
public:
    explicit CQtRenderContext(QPainter& painter);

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
    QPainter& m_p;
    int m_clipDepth = 0;
};
