// The desktop front end: a window that shows the world as the render and UI models hold
// it and feeds the keyboard, mouse and touches to the input service.
//
// One frame of a window run: the game steps, then Render draws the main camera's view
// (every visible renderer, particles as small quads, see scene_draw.h) and the UI over it
// (ui_draw.h), Present shows it (vsync on, so the display's rate caps the frame rate), and
// PumpEvents hands what the user did to the input service, where it takes effect at the
// next frame start as every other input does (input_feed.h).
//
// Decisions:
//  - Open fails with a reason instead of throwing: `noDisplay` tells a missing display
//    (the caller may run headless, or refuse when a window was asked for) from a display
//    without OpenGL 3.3 core or whose context failed.
//  - Screen::SetSize follows the window's drawable size on every pump, whether or not the
//    system sent a resize event (some servers resize without one).
//  - The look of named meshes and sprites comes from the content's MeshShapes and
//    SpriteColors tables (render/shapes.h), read from AssetDatabase::Current() at the
//    first Render (the window opens before the run loads its content).
//  - Only one front end lives at a time (SDL and Dear ImGui hold process-wide state).
//
// Assumes: called from the thread that runs the world, between frames.
// Guarantees: nothing here changes game state except through the input service and
// Screen; destroying the front end closes the window and frees every GL object.
#pragma once

#include "platform/core/world.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bh {
class AssetDatabase;
}

namespace bh::window {

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    std::string title = "Barnhold";
};

// CPU milliseconds the front end spent on the last Render.
struct FrameCost {
    double scene = 0;   // walking the renderers into instance lists
    double ui = 0;      // building the UI's draw lists
    double submit = 0;  // handing both to OpenGL
    double display = 0; // waiting for the display to finish the frame before (not ours)
    double total() const { return scene + ui + submit; }
};

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // top row first
    // The pixel at screen point (x, y), origin bottom-left as Screen and the UI use.
    const uint8_t* At(int x, int y) const {
        return rgba.data() + (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

class FrontEnd {
public:
    static std::unique_ptr<FrontEnd> Open(const WindowOptions& options, std::string& problem, bool& noDisplay);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Hands the events since the last call to the world's input; false once the window
    // was closed.
    bool PumpEvents(World& world);
    void Render(World& world);
    void Present();
    // The frame Render last drew, read back before Present.
    Pixels ReadPixels() const;
    // Render, read back and write a PNG; false with the reason in `error`.
    bool Screenshot(World& world, const std::string& path, std::string& error);

    void Resize(int width, int height);
    int width() const;
    int height() const;
    const FrameCost& lastCost() const;
    bool closed() const;

    struct State;

private:
    explicit FrontEnd(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace bh::window
