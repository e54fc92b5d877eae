/*
 * Draws the toolkit's rectangles, shapes, texts and pictures with a QPainter, turning its
 * right/bottom rectangles and QRgb-style colours into Qt's. CQtPaintCache keeps laid-out
 * QStaticText entries and pre-rendered antialiased round rectangles keyed by everything that
 * shapes them; CQtRenderContext uses it when one is given and otherwise paints directly. Each
 * drawing method brackets its state changes in save/restore so the painter leaves as it came,
 * while PushClip and PopClip pair a save with a later restore, counted by m_clipDepth. Pictures
 * get a premultiplied copy and their tinted parts stored in the picture's hostCache on first draw.
 * Both caches are cleared wholesale when full rather than evicting single entries.
 */
#include "ui/qt/QtRenderContext.h"

#include "platform/StringConv.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>

#include <map>
#include <tuple>

namespace {
// The value goes in as a QRgb, so its top byte becomes the colour's alpha.
QColor ToQColor(UiColor c)
{
    return QColor::fromRgba(c);
}

QString ToQString(const std::wstring& s)
{
    return QString::fromStdWString(s);
}
}

// ---- paint cache ------------------------------------------------------------

const CQtPaintCache::SText& CQtPaintCache::Text(const QString& text, const TFontInfo& font, int w, int alignment,
                                                 bool wrap, bool elide)
{
    // The text, then its box and font as 16-bit units: cheaper than formatting them.
    QString key;
    // Room for the text, the five 16-bit key units with spare, and the family name, so building
    // the key does not reallocate.
    key.reserve(text.size() + 8 + static_cast<qsizetype>(font.family.size()));
    key += text;
    // The width enters the key only when it changes the layout; otherwise -1 lets the same
    // unwrapped, unelided text in boxes of any width share one entry.
    const int box = wrap || elide ? w : -1;
    // Each value becomes one 16-bit unit; the box is split into low and high halves so, for
    // example, -1 gives 0xFFFF, 0xFFFF while 200 gives 200, 0. The last unit packs bold,
    // underline, italic, wrap and elide as bits 0 to 4.
    for (int v : {box & 0xFFFF, (box >> 16) & 0xFFFF, alignment, font.size,
                  int(font.bold) | int(font.underline) << 1 | int(font.italic) << 2 | int(wrap) << 3 | int(elide) << 4})
        key += QChar(static_cast<char16_t>(v));
    key += QString::fromStdWString(font.family);
    auto it = m_texts.find(key);
    if (it != m_texts.end())
        return *it;
    // Clearing, or a later insert that grows the hash, invalidates references handed out before,
    // so a returned SText is only good until the next call; DrawText uses it at once.
    if (m_texts.size() >= kMaxTexts)
        m_texts.clear();  // texts that keep changing (a counter, a clock): start over rather than grow
    SText e;
    e.font = CQtRenderContext::ToQFont(font);
    QString shown = text;
    // Without wrapping, newlines become spaces so the text stays on one line, the same as the
    // uncached path in DrawText; eliding then cuts it at width w with an ellipsis on the right.
    if (!wrap) {
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (elide)
            shown = QFontMetrics(e.font).elidedText(shown, Qt::ElideRight, w);
    }
    e.text.setText(shown);
    e.text.setTextFormat(Qt::PlainText);
    e.text.setPerformanceHint(QStaticText::AggressiveCaching);
    if (wrap) {
        // Only the horizontal part of the alignment goes to the static text; DrawText places the
        // block vertically from the measured size.
        QTextOption option(Qt::Alignment(alignment & Qt::AlignHorizontal_Mask));
        option.setWrapMode(QTextOption::WordWrap);
        e.text.setTextOption(option);
        e.text.setTextWidth(w);
    }
    // Laying the glyphs out now, with an identity transform and the final font, makes the size
    // below exact and spares the first draw that work.
    e.text.prepare(QTransform(), e.font);
    e.size = e.text.size();
    return *m_texts.insert(key, std::move(e));
}

// Shapes with more than kMaxShapePixels pixels are not kept: 200 x 130 is 26000, above 25600, so
// the caller draws that one as a path.
const QImage* CQtPaintCache::RoundRect(int w, int h, int rx, int ry, int pen, UiColor colour, qreal dpr)
{
    if (w <= 0 || h <= 0 || w * h > kMaxShapePixels)
        return nullptr;
    // The ratio is keyed as a rounded percentage, so 1.25 and 1.2501 share an entry while 1.0 and
    // 1.25 do not.
    const SShapeKey key{w, h, rx, ry, pen, colour, qRound(dpr * 100)};
    auto it = m_shapes.find(key);
    if (it != m_shapes.end())
        return &*it;
    if (m_shapes.size() >= kMaxShapes)
        m_shapes.clear();
    // The picture is allocated in device pixels (w 30 at ratio 1.5 gives 45) and tagged with the
    // ratio, so drawing it at a logical point covers w logical pixels at full screen sharpness.
    QImage image(qCeil(w * dpr), qCeil(h * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The same geometry as the direct path in PaintRoundRect, so a cached shape and a directly
    // drawn one look alike: the stroke is inset by half the pen, so with pen 2 it runs from 1 to w
    // - 1 and stays inside w x h.
    if (pen > 0) {
        p.setPen(QPen(QColor::fromRgba(colour), pen));
        p.setBrush(Qt::NoBrush);
        const double half = pen / 2.0;
        p.drawRoundedRect(QRectF(half, half, w - pen, h - pen), rx / 2.0, ry / 2.0);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(colour));
        p.drawRoundedRect(QRectF(0, 0, w, h), rx / 2.0, ry / 2.0);
    }
    p.end();
    return &*m_shapes.insert(key, std::move(image));
}

// ---- render context -------------------------------------------------------

CQtRenderContext::CQtRenderContext(QPainter& painter, CQtPaintCache* cache) : m_p(painter), m_cache(cache)
{
    // With antialiasing off by default, rectangles and lines land on whole pixels; the shapes that
    // need smooth edges switch it on inside their own save/restore.
    m_p.setRenderHint(QPainter::Antialiasing, false);
    m_p.setRenderHint(QPainter::TextAntialiasing, true);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Clips nest: each push saves the state and intersects, so the clip only narrows, and PopClip's
// restore brings back the outer one.
void CQtRenderContext::PushClip(const UiRect& rc)
{
    m_p.save();
    ++m_clipDepth;
    m_p.setClipRect(ToQRect(rc), Qt::IntersectClip);
}

void CQtRenderContext::PopClip()
{
    // An unmatched PopClip does nothing, so it cannot restore a save this context did not make for
    // a clip.
    if (m_clipDepth <= 0)
        return;
    --m_clipDepth;
    m_p.restore();
}

void CQtRenderContext::FillRect(const UiRect& rc, UiColor color)
{
    m_p.fillRect(ToQRect(rc), ToQColor(color));
}

void CQtRenderContext::FillGradient(const UiRect& rc, UiColor from, UiColor to, bool vertical)
{
    // The gradient line runs from the top-left corner down to the bottom-left when vertical, else
    // across to the top-right, so the colour changes along one axis only.
    QLinearGradient g(rc.left, rc.top, vertical ? rc.left : rc.right, vertical ? rc.bottom : rc.top);
    g.setColorAt(0, ToQColor(from));
    g.setColorAt(1, ToQColor(to));
    m_p.fillRect(ToQRect(rc), g);
}

void CQtRenderContext::DrawRect(const UiRect& rc, int size, UiColor color)
{
    // The border is four filled bands of thickness size along the inner edges, so it stays inside
    // rc; each corner square is covered by two bands.
    if (size <= 0)
        return;
    QColor c = ToQColor(color);
    m_p.fillRect(QRect(rc.left, rc.top, rc.Width(), size), c);
    m_p.fillRect(QRect(rc.left, rc.bottom - size, rc.Width(), size), c);
    m_p.fillRect(QRect(rc.left, rc.top, size, rc.Height()), c);
    m_p.fillRect(QRect(rc.right - size, rc.top, size, rc.Height()), c);
}

void CQtRenderContext::FillRoundRect(const UiRect& rc, int rx, int ry, UiColor color)
{
    PaintRoundRect(rc, rx, ry, 0, color);
}

void CQtRenderContext::DrawRoundRect(const UiRect& rc, int rx, int ry, int size, UiColor color)
{
    // A size of zero or less draws nothing here, since pen 0 would mean a filled shape in
    // PaintRoundRect.
    if (size > 0)
        PaintRoundRect(rc, rx, ry, size, color);
}

// pen 0 fills the shape; otherwise its outline is stroked inside rc.
void CQtRenderContext::PaintRoundRect(const UiRect& rc, int rx, int ry, int pen, UiColor color)
{
    // The device pixel ratio picks the cached picture's resolution; a painter without a device
    // counts as ratio 1.
    const qreal dpr = m_p.device() ? m_p.device()->devicePixelRatioF() : 1.0;
    // The cached shape is a raster placed by its top-left point; under any transform the shape is
    // stroked or filled as a path instead.
    if (m_cache && m_p.transform().isIdentity()) {
        // A null result (empty or oversized shape) falls through to direct drawing.
        if (const QImage* shape = m_cache->RoundRect(rc.Width(), rc.Height(), rx, ry, pen, color, dpr)) {
            m_p.drawImage(QPoint(rc.left, rc.top), *shape);
            return;
        }
    }
    m_p.save();
    m_p.setRenderHint(QPainter::Antialiasing, true);
    if (pen > 0) {
        m_p.setPen(QPen(ToQColor(color), pen));
        m_p.setBrush(Qt::NoBrush);
        const double half = pen / 2.0;
        m_p.drawRoundedRect(QRectF(rc.left + half, rc.top + half, rc.Width() - pen, rc.Height() - pen), rx / 2.0, ry / 2.0);
    } else {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(ToQColor(color));
        m_p.drawRoundedRect(QRectF(ToQRect(rc)), rx / 2.0, ry / 2.0);
    }
    m_p.restore();
}

// Antialiasing stays as the constructor set it, so lines snap to pixels.
void CQtRenderContext::DrawLine(UiPoint from, UiPoint to, int size, UiColor color)
{
    m_p.save();
    m_p.setPen(QPen(ToQColor(color), size));
    m_p.drawLine(from.x, from.y, to.x, to.y);
    m_p.restore();
}

void CQtRenderContext::FillEllipse(const UiRect& rc, UiColor color)
{
    m_p.save();
    m_p.setRenderHint(QPainter::Antialiasing, true);
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(ToQColor(color));
    m_p.drawEllipse(QRectF(ToQRect(rc)));
    m_p.restore();
}

void CQtRenderContext::DrawEllipse(const UiRect& rc, int size, UiColor color)
{
    m_p.save();
    m_p.setRenderHint(QPainter::Antialiasing, true);
    m_p.setPen(QPen(ToQColor(color), size));
    m_p.setBrush(Qt::NoBrush);
    m_p.drawEllipse(QRectF(ToQRect(rc)));
    m_p.restore();
}

void CQtRenderContext::FillPie(const UiRect& rc, double startDeg, double sweepDeg, UiColor color)
{
    m_p.save();
    m_p.setRenderHint(QPainter::Antialiasing, true);
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(ToQColor(color));
    // Qt takes angles in sixteenths of a degree, so 90.5 degrees becomes 1448; fractions below a
    // sixteenth are cut off.
    m_p.drawPie(QRectF(ToQRect(rc)), static_cast<int>(startDeg * 16), static_cast<int>(sweepDeg * 16));
    m_p.restore();
}

QFont CQtRenderContext::ToQFont(const TFontInfo& font)
{
    QFont f;
    // An empty family keeps the application's default family.
    if (!font.family.empty())
        f.setFamily(ToQString(font.family));
    // A size of zero or less becomes a 1-pixel font.
    f.setPixelSize(std::max(1, font.size));
    f.setBold(font.bold);
    f.setUnderline(font.underline);
    f.setItalic(font.italic);
    return f;
}

void CQtRenderContext::DrawText(const UiRect& rc, const std::wstring& text, UiColor color, const TFontInfo& font, uint32_t format)
{
    // Returns before touching painter state.
    if (text.empty() || rc.IsEmpty())
        return;
    int flags = 0;
    // Centre wins over right and vertical centre over bottom when both bits are set; no bit means
    // left and top.
    flags |= (format & UI_DT_CENTER) ? Qt::AlignHCenter : (format & UI_DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & UI_DT_VCENTER) ? Qt::AlignVCenter : (format & UI_DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    const bool wrap = (format & UI_DT_WORDBREAK) != 0;
    // Word break takes precedence: wrapped text is never elided.
    const bool elide = !wrap && (format & UI_DT_END_ELLIPSIS) != 0;
    m_p.save();
    m_p.setPen(ToQColor(color));
    // Long or wrapped text is cut at its box and never paints outside rc.
    m_p.setClipRect(ToQRect(rc), Qt::IntersectClip);
    if (m_cache) {
        const CQtPaintCache::SText& t = m_cache->Text(ToQString(text), font, rc.Width(), flags, wrap, elide);
        // The box's alignment, as drawText places a block of text in a rectangle.
        qreal x = rc.left, y = rc.top;
        // Wrapped text is already aligned within its text width, so only one-line text is shifted
        // here: a 60-wide text centred in a 100-wide box moves 20 right.
        if (!wrap) {
            if (flags & Qt::AlignHCenter)
                x += (rc.Width() - t.size.width()) / 2;
            else if (flags & Qt::AlignRight)
                x += rc.Width() - t.size.width();
        }
        // The offsets are computed in qreal, so a 17-high text centred in a 30-high box starts 6.5
        // below the top.
        if (flags & Qt::AlignVCenter)
            y += (rc.Height() - t.size.height()) / 2;
        else if (flags & Qt::AlignBottom)
            y += rc.Height() - t.size.height();
        m_p.setFont(t.font);
        m_p.drawStaticText(QPointF(x, y), t.text);
    } else {
        // The uncached path applies the same newline and ellipsis rules but lets drawText lay the
        // text out on every call.
        QFont f = ToQFont(font);
        m_p.setFont(f);
        QString s = ToQString(text);
        if (wrap) {
            flags |= Qt::TextWordWrap;
        } else {
            s.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (elide)
                s = QFontMetrics(f).elidedText(s, Qt::ElideRight, rc.Width());
        }
        m_p.drawText(ToQRect(rc), flags, s);
    }
    m_p.restore();
}

UiSize CQtRenderContext::MeasureText(const std::wstring& text, const TFontInfo& font)
{
    // The height is one line's height whatever the text holds; the width is the advance of the
    // whole string.
    QFontMetrics fm(ToQFont(font));
    QString s = ToQString(text);
    return {fm.horizontalAdvance(s), fm.height()};
}

namespace {
// What the host keeps with a picture: its premultiplied copy, and its tinted
// parts. The device pictures tint the same few light shapes in a limited
// set of colours many times a second; tinting each anew costs a copy and
// a painter per light per paint.
struct SHostImage {
    // Made once from the picture's pixels and owned here, independent of the picture's buffer.
    QImage image;
    using TintKey = std::tuple<int, int, int, int, uint32_t>;  // source x, y, w, h; colour
    // std::map keeps references to its entries valid across inserts, so a tint handed out stays
    // usable until the table is cleared.
    std::map<TintKey, QImage> tints;
};
constexpr size_t kMaxTintsPerImage = 512;

// The picture's pixels must hold width x height 32-bit ARGB values, rows width x 4 bytes apart;
// the wrapping QImage does not own them, and the conversion makes the owned copy. hostCache must
// hold nothing but an SHostImage, as the static_cast below relies on it.
SHostImage& HostImage(const TImageData& image)
{
    if (!image.hostCache) {
        QImage wrapped(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
            image.width * 4, QImage::Format_ARGB32);
        auto host = std::make_shared<SHostImage>();
        host->image = wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.hostCache = host;
    }
    return *static_cast<SHostImage*>(image.hostCache.get());
}

// The part src of the picture in one colour, its alpha kept.
const QImage& Tinted(SHostImage& host, const QRect& src, UiColor colour)
{
    // Alpha is masked out because the fill uses only RGB; the tint's strength comes from tintLevel
    // as opacity in DrawImage, so colours differing only in alpha share one entry.
    const SHostImage::TintKey key{src.x(), src.y(), src.width(), src.height(), colour & 0x00FFFFFFu};
    auto it = host.tints.find(key);
    if (it != host.tints.end())
        return it->second;
    if (host.tints.size() >= kMaxTintsPerImage)
        host.tints.clear();  // an unusual picture with many colours: start over rather than grow
    // SourceIn keeps each pixel's alpha and replaces its colour: a half-transparent edge pixel
    // stays half-transparent in the tint colour.
    QImage tinted = host.image.copy(src).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tp(&tinted);
    tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tp.fillRect(tinted.rect(), QColor::fromRgb(colour & 0x00FFFFFFu));
    tp.end();
    return host.tints.emplace(key, std::move(tinted)).first->second;
}
}  // namespace

// The reference lives as long as the picture's hostCache.
const QImage& CQtRenderContext::ToQImage(const TImageData& image)
{
    return HostImage(image).image;
}

// Draws src (a part of the picture) into dst, stretched or tiled.
static void DrawPart(QPainter& p, const QImage& img, const QRect& dst, const QRect& src, bool xtiled, bool ytiled)
{
    // When tiling, each copy is drawn at the part's size and the clip cuts the last one: a
    // 100-wide target with a 30-wide part gets copies at 0, 30, 60 and 90, the last showing 10
    // columns. An axis that is not tiled steps by the whole target, so it is stretched.
    if (dst.isEmpty() || src.isEmpty())
        return;
    if (!xtiled && !ytiled) {
        p.drawImage(dst, img, src);
        return;
    }
    int stepX = xtiled ? src.width() : dst.width();
    int stepY = ytiled ? src.height() : dst.height();
    p.save();
    p.setClipRect(dst, Qt::IntersectClip);
    for (int y = dst.top(); y < dst.top() + dst.height(); y += stepY)
        for (int x = dst.left(); x < dst.left() + dst.width(); x += stepX)
            p.drawImage(QRect(x, y, stepX, stepY), img, src);
    p.restore();
}

void CQtRenderContext::DrawImage(const TImageData& image, const TDrawImageParams& params)
{
    if (image.width <= 0 || image.height <= 0 || params.dest.IsEmpty())
        return;
    // Fade and tint level multiply: fade 255 with tint level 128 gives about 0.5; zero draws
    // nothing.
    double opacity = params.fade / 255.0;
    if (params.tintOn)
        opacity *= params.tintLevel / 255.0;
    if (opacity <= 0)
        return;
    SHostImage& host = HostImage(image);
    const QImage* img = &host.image;
    QRect src = ToQRect(params.source);
    if (params.tintOn) {
        // The picture's shape in the tint colour: its alpha kept, its colour replaced.
        img = &Tinted(host, src, params.tintColor);
        // The tinted image is exactly the requested part, so the source becomes its whole
        // rectangle.
        src = img->rect();
    }
    m_p.save();
    // Multiplied with the painter's current opacity, so an opacity already set on the painter
    // still applies.
    m_p.setOpacity(m_p.opacity() * opacity);
    QRect dst = ToQRect(params.dest);
    const UiRect& c = params.corner;
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
        DrawPart(m_p, *img, dst, src, params.xtiled, params.ytiled);
    } else {
        // Nine parts: corners keep their size, edges and centre stretch.
        int sl = std::min(c.left, src.width()), sr = std::min(c.right, src.width() - sl);
        int st = std::min(c.top, src.height()), sb = std::min(c.bottom, src.height() - st);
        // The drawn corners keep their size at this DPI; the picture's corners are cut at picture size.
        const UiRect& dc = (params.destCorner == UiRect{}) ? c : params.destCorner;
        // The drawn inset scales with the share of the source corner really used: destCorner 12
        // for corner 8 gives 12, or 6 if the source inset was clamped to 4.
        int wl = c.left == 0 ? 0 : dc.left * sl / std::max(1, c.left), wr = c.right == 0 ? 0 : dc.right * sr / std::max(1, c.right);
        int wt = c.top == 0 ? 0 : dc.top * st / std::max(1, c.top), wb = c.bottom == 0 ? 0 : dc.bottom * sb / std::max(1, c.bottom);
        // Drawn insets are clamped to the target as well, so opposite edges never overlap and no
        // middle band gets a negative size.
        int dl = std::min(wl, dst.width()), dr = std::max(0, std::min(wr, dst.width() - dl));
        int dt = std::min(wt, dst.height()), db = std::max(0, std::min(wb, dst.height() - dt));
        // Four cut positions per axis split source and target into matching 3 x 3 cells.
        int sx[4] = {src.left(), src.left() + sl, src.left() + src.width() - sr, src.left() + src.width()};
        int sy[4] = {src.top(), src.top() + st, src.top() + src.height() - sb, src.top() + src.height()};
        int dx[4] = {dst.left(), dst.left() + dl, dst.left() + dst.width() - dr, dst.left() + dst.width()};
        int dy[4] = {dst.top(), dst.top() + dt, dst.top() + dst.height() - db, dst.top() + dst.height()};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                // With hole set the centre cell is skipped, leaving only the frame.
                if (params.hole && i == 1 && j == 1)
                    continue;
                QRect d(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
                QRect s(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
                // Corner cells are always stretched (their sizes match); edge and centre cells
                // follow the tiling flags.
                bool tile = i == 1 || j == 1;
                DrawPart(m_p, *img, d, s, tile && params.xtiled, tile && params.ytiled);
            }
    }
    m_p.restore();
}
