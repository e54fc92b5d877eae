#pragma once
// The drawing window of the keyboard screen: a child window of the main
// window, laid over the screen tab, showing the current frame enlarged (one
// cell of window height / 96 pixels per screen pixel) with its grid. The left
// button paints with the pen or erases with an n x n brush; a stroke can be
// undone once; the cells a stroke passes between two pointer positions are
// painted too. Every finished stroke is handed on (to the frame's thumbnail).
#include "devices/keyboard/ScreenFrames.h"
#include "ui/RenderContext.h"
#include "ui/WindowImplBase.h"

#include <functional>

class CCanvasUI;
struct TCanvasMouse;

class CScreenWnd : public WindowImplBase {
public:
    enum class ETool { Pen, Eraser };
    static constexpr UiColor kGridColour = 0xFF323232;

    std::wstring GetWindowClassName() const override { return L"ScreenWnd"; }
    std::wstring GetSkinFile() override { return L"screen.xml"; }
    void InitWindow() override;

    // A stroke began (the undo state is now valid) and a stroke ended (the
    // pixels changed). Both run on the UI thread.
    void SetStrokeHandlers(std::function<void()> started, std::function<void()> finished);

    // The frame to edit: pixels, pen and background colours. Clears the undo state.
    void SetFrame(const ScreenFrames::SFrame& frame);
    const ScreenFrames::SFrame& Frame() const { return m_frame; }
    const std::vector<ScreenFrames::SPixel>& Pixels() const { return m_frame.pixels; }
    // New pixels from outside (a picture): the undo state goes.
    void SetPixels(const std::vector<ScreenFrames::SPixel>& pixels);

    void SetTool(ETool tool);
    ETool Tool() const { return m_tool; }
    void SetBrushSize(int n);
    int BrushSize() const { return m_brush; }
    void SetPenColour(ScreenFrames::SColour c);
    // Pixels not drawn take the new colour.
    void SetBackgroundColour(ScreenFrames::SColour c);
    // Every pixel back to the background colour, none drawn; the undo state goes.
    void Clear();
    // Back to the pixels before the last stroke; false when there is none.
    bool Undo();
    bool CanUndo() const { return m_undoValid; }
    void SetGridShown(bool on);
    bool IsGridShown() const { return m_grid; }

    // Window pixels per screen pixel: the canvas height / 96, at least 1.
    int CellSize() const;
    CCanvasUI* Canvas() const { return m_canvas; }
    // The cursor the pointer shows over the grid for a tool.
    static std::wstring CursorImage(ETool tool);

private:
    void OnMouse(const TCanvasMouse& mouse);
    void Paint(IRenderContext& ctx, const UiRect& rc);
    void Brush(UiPoint cell);
    // Every cell after from up to to.
    void BrushLine(UiPoint from, UiPoint to);
    void EndStroke();
    void Changed();

    ScreenFrames::SFrame m_frame;
    std::vector<ScreenFrames::SPixel> m_undo;
    bool m_undoValid = false;
    ETool m_tool = ETool::Pen;
    int m_brush = 1;
    bool m_grid = true;
    bool m_buttonDown = false;
    bool m_hover = false;
    UiPoint m_lastCell{-10, -10};
    CCanvasUI* m_canvas = nullptr;
    TImageData m_image;
    int m_imageCell = 0;
    bool m_imageGrid = false;
    bool m_imageValid = false;
    std::function<void()> m_started;
    std::function<void()> m_finished;
};
