// A window's paint cache must draw exactly what drawing afresh draws, for
// texts and shapes that differ only in their box, font, colour or pen.
#include "ui/qt/QtRenderContext.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Op = std::function<void(CQtRenderContext&)>;

std::vector<Op> Ops()
{
    TFontInfo plain{L"", 13, false, false, false};
    TFontInfo bold = plain;
    bold.bold = true;
    TFontInfo big = plain;
    big.size = 18;
    const std::wstring longText = L"Same effect on every device";
    return {
        // One text in a narrow and a wide elided box: the second must not get the first's ellipsis.
        [=](CQtRenderContext& c) { c.DrawText({4, 4, 60, 24}, longText, 0xFFFFFFFF, plain, UI_DT_END_ELLIPSIS | UI_DT_VCENTER); },
        [=](CQtRenderContext& c) { c.DrawText({4, 28, 300, 48}, longText, 0xFFFFFFFF, plain, UI_DT_END_ELLIPSIS | UI_DT_VCENTER); },
        // The same words bold, larger, wrapped, centred, right-aligned.
        [=](CQtRenderContext& c) { c.DrawText({4, 52, 300, 72}, longText, 0xFFFFFF00, bold, UI_DT_CENTER); },
        [=](CQtRenderContext& c) { c.DrawText({4, 76, 300, 100}, longText, 0xFF00FFFF, big, UI_DT_RIGHT); },
        [=](CQtRenderContext& c) { c.DrawText({4, 104, 90, 170}, longText, 0xFFFFFFFF, plain, UI_DT_WORDBREAK | UI_DT_CENTER); },
        [=](CQtRenderContext& c) { c.DrawText({100, 104, 300, 170}, longText, 0xFFFFFFFF, plain, UI_DT_WORDBREAK); },
        [=](CQtRenderContext& c) { c.DrawText({4, 172, 300, 192}, L"第三组\n灯效", 0xFFFFFFFF, plain, UI_DT_BOTTOM); },
        // Key outlines and fills differing in colour, pen and radius.
        [](CQtRenderContext& c) { c.DrawRoundRect({310, 4, 340, 28}, 6, 6, 1, 0xFF2080FF); },
        [](CQtRenderContext& c) { c.DrawRoundRect({350, 4, 380, 28}, 6, 6, 1, 0xFFFF4020); },
        [](CQtRenderContext& c) { c.DrawRoundRect({390, 4, 420, 28}, 6, 6, 2, 0xFF2080FF); },
        [](CQtRenderContext& c) { c.DrawRoundRect({310, 40, 340, 64}, 10, 10, 1, 0xFF2080FF); },
        [](CQtRenderContext& c) { c.FillRoundRect({350, 40, 380, 64}, 6, 6, 0xFF2080FF); },
        [](CQtRenderContext& c) { c.FillRoundRect({390, 40, 420, 64}, 6, 6, 0x802080FF); },
        // Too large to keep: drawn directly.
        [](CQtRenderContext& c) { c.FillRoundRect({310, 70, 630, 250}, 12, 12, 0x40FFFFFF); },
    };
}

QImage Paint(const std::vector<Op>& ops, CQtPaintCache* shared)
{
    QImage image(640, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    for (const Op& op : ops) {
        CQtPaintCache fresh;
        CQtRenderContext ctx(p, shared ? shared : &fresh);
        op(ctx);
    }
    return image;
}

}  // namespace

TEST(QtPaintCache, AWarmCacheDrawsWhatAFreshCacheDraws)
{
    const std::vector<Op> ops = Ops();
    const QImage fresh = Paint(ops, nullptr);
    CQtPaintCache shared;
    const QImage cold = Paint(ops, &shared);
    const QImage warm = Paint(ops, &shared);
    // Also in the opposite order: what was kept for one box must not serve the next.
    const std::vector<Op> reversed(ops.rbegin(), ops.rend());
    const QImage warmReversed = Paint(reversed, &shared);
    EXPECT_TRUE(cold == fresh);
    EXPECT_TRUE(warm == fresh);
    EXPECT_TRUE(warmReversed == Paint(reversed, nullptr));
    // And the picture is not empty: the ellipsis box and the wide box differ.
    EXPECT_FALSE(fresh.copy(4, 4, 56, 20) == fresh.copy(4, 28, 56, 20));
}
