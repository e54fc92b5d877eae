#pragma once
// One frame of the keyboard screen as a selectable thumbnail in the screen
// tab ("frame_option_" + index in "screen_view_tab"): it holds the frame's
// 160 x 96 pixels with its pen and background colours, and paints every
// screen pixel scaled to its width / 162 inside a one-pixel frame.
#include "devices/keyboard/ScreenFrames.h"
#include "ui/Option.h"
#include "ui/RenderContext.h"

class CScreenViewControlUI : public COptionUI {
public:
    static constexpr int kThumbWidth = 162;
    static constexpr int kThumbHeight = 98;
    static constexpr UiColor kGridColour = 0xFF323232;

    CScreenViewControlUI();
    std::wstring GetClass() const override { return L"ScreenViewControlUI"; }
    void* GetInterface(std::wstring_view name) override;

    const ScreenFrames::SFrame& Frame() const { return m_frame; }
    void SetFrame(const ScreenFrames::SFrame& frame);
    void SetPixels(const std::vector<ScreenFrames::SPixel>& pixels);
    void SetPenColour(ScreenFrames::SColour c) { m_frame.pen = c; }
    // The new background colour, also on every pixel not drawn.
    void SetBackgroundColour(ScreenFrames::SColour c);
    // Every pixel back to the background colour, none drawn.
    void Clear();
    bool IsGridShown() const { return m_grid; }
    void SetGridShown(bool on);

    void PaintStatusImage(IRenderContext& ctx) override;
    // The selected thumbnail wears a frame of the selected colour.
    void PaintBorder(IRenderContext& ctx) override;

    // The picture of a frame: cell x cell window pixels per screen pixel,
    // (160 * cell + 1) x (96 * cell + 1) in all; with grid, one-pixel lines
    // in kGridColour on every cell edge and the cells inside them; pixels not
    // drawn show the background colour.
    static void Render(const ScreenFrames::SFrame& frame, int cell, bool grid, TImageData& out);

private:
    void Changed();

    ScreenFrames::SFrame m_frame;
    bool m_grid = true;  // the drawing window shows the grid until it is turned off
    TImageData m_image;
    bool m_imageValid = false;
};
