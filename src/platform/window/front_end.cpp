/*
 * Opens an SDL window with an OpenGL 3.3 core context, passes its events to the input feed, and
 * draws the world with a UI layer on top through Dear ImGui. Open builds the pieces in dependency
 * order into one State, which the other methods share and whose destructor takes them down again.
 * Sizes go through State::FollowSize, which keeps the stored size and Screen in step with the
 * window's drawable size. A frame is Render, then Present; ReadPixels belongs between the two,
 * since it reads the back buffer.
 */
#include "platform/window/front_end.h"

#include "platform/assets/asset_database.h"
#include "platform/core/log.h"
#include "platform/render/screen.h"
#include "platform/ui/glyphs.h"
#include "platform/window/input_feed.h"
#include "platform/window/scene_draw.h"
#include "platform/window/ui_draw.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

namespace bh::window {

// Holds what Open has managed to create so far. Null pointers and false flags mark the steps not
// reached, so that a partly built State can be destroyed.
struct FrontEnd::State {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ImGuiContext* imgui = nullptr;
    bool imguiSdl = false;
    bool imguiGl = false;
    ImFont* font = nullptr;
    std::unique_ptr<SceneDraw> scene;
    std::unique_ptr<UiDraw> ui;
    InputFeed input;
    FrameCost cost;
    bool closed = false;
    bool tablesRead = false;
    int width = 0, height = 0;

    // Goes against the order of creation: the scene's and ImGui's OpenGL objects need the context,
    // and the context needs its window.
    ~State() {
        scene.reset();
        if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
        if (imguiSdl) ImGui_ImplSDL2_Shutdown();
        if (imgui) ImGui::DestroyContext(imgui);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    // Keeps the last usable size when the window reports 0 x 0, so that a frame is not drawn or
    // read back empty. Screen is compared as well, so a different size set there by other code is
    // put back.
    void FollowSize() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (w < 1 || h < 1) return;
        if (w != width || h != height || Screen::width() != w || Screen::height() != h) {
            width = w;
            height = h;
            Screen::SetSize(w, h);
        }
    }
};

namespace {

// Under the leak checker: the graphics libraries SDL and OpenGL loaded are kept loaded to
// the end, since a leak is matched to its library (and the suppressions for the system's
// graphics libraries) only while that library is still mapped.
void KeepGraphicsLibrariesLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    // Compiled only under AddressSanitizer. A map line that names a file has its path from the
    // first slash; a library is mapped in several segments, so the set lets it through once.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::set<std::string> seen;
    while (std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at == std::string::npos) continue;
        const std::string path = line.substr(at);
        if (path.find(".so") == std::string::npos || !seen.insert(path).second) continue;
        for (const char* part : {"dri", "mesa", "LLVM", "gallium", "GL", "SDL", "X11", "xcb", "drm", "glapi"})
            if (path.find(part) != std::string::npos) {
                // RTLD_NOLOAD takes a handle only if the library is already loaded, and
                // RTLD_NODELETE keeps it mapped even after SDL closes its own handle.
                dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                break;
            }
    }
#endif
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

FrontEnd::FrontEnd(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined here because the header only declares State, and unique_ptr needs the complete type to
// delete it.
FrontEnd::~FrontEnd() = default;

// A failure fills `problem` and returns null. `noDisplay` is true for the failures up to the
// driver check, and false for those of the window, OpenGL, ImGui or the shaders.
std::unique_ptr<FrontEnd> FrontEnd::Open(const WindowOptions& o, std::string& problem, bool& noDisplay) {
    noDisplay = false;
    // Without a display server named, SDL's probing only finds drivers that show nothing
    // (and the Wayland client prints its own complaint on the way).
    auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
    // An empty variable counts as unset. SDL_VIDEODRIVER=dummy passes here but is refused at the
    // driver check below.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        problem = "no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        noDisplay = true;
        return nullptr;
    }
    // Touches stay touches and the mouse stays the mouse: the input feed handles both.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        problem = fmt::format("no display could be opened ({})", SDL_GetError());
        noDisplay = true;
        SDL_Quit();
        return nullptr;
    }
    // SDL falls back to drivers that show nothing; for a player that is no display.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        problem = "no display could be opened (only SDL's \"" + driver + "\" video driver is there)";
        noDisplay = true;
        SDL_Quit();
        return nullptr;
    }
    // From here a failed step can simply return, without calling SDL_Quit as the exits above do:
    // State's destructor undoes what was made and quits SDL.
    auto s = std::make_unique<State>();
    // These must come before SDL_CreateWindow, which picks the window's pixel format by them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!s->window) {
        problem = fmt::format("the window could not be made with OpenGL ({})", SDL_GetError());
        return nullptr;
    }
    s->context = SDL_GL_CreateContext(s->window);
    if (!s->context) {
        problem = fmt::format("no OpenGL 3.3 core context ({})", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(s->window, s->context);
    // epoxy reports major times ten plus minor, so 3.2 gives 32 and is refused. It asks the
    // current context, hence the call above.
    if (epoxy_gl_version() < 33) {
        problem = fmt::format("the display offers OpenGL {}.{}, and the game needs 3.3", epoxy_gl_version() / 10,
                              epoxy_gl_version() % 10);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);

    s->imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    const std::string fontFile = BARNHOLD_FONT_FILE;
    std::error_code ec;
    // Checked first because ImGui asserts on a font file it cannot open; the error_code form
    // reports a bad path without throwing.
    if (!fontFile.empty() && std::filesystem::is_regular_file(fontFile, ec))
        s->font = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), 32.0f, nullptr, kUiGlyphRanges);
    if (!s->font) {
        Log::Warning("Window: the font \"{}\" could not be loaded; texts use the built-in font (Latin only)", fontFile);
        s->font = io.Fonts->AddFontDefault();
    }
    s->imguiSdl = ImGui_ImplSDL2_InitForOpenGL(s->window, s->context);
    s->imguiGl = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!s->imguiSdl || !s->imguiGl) {
        problem = "the 2D layer could not start on this OpenGL";
        return nullptr;
    }
    s->scene = std::make_unique<SceneDraw>();
    if (!s->scene->ok()) {
        problem = "the 3D shaders did not build on this OpenGL";
        return nullptr;
    }
    s->ui = std::make_unique<UiDraw>();
    s->FollowSize();
    KeepGraphicsLibrariesLoaded();
    return std::unique_ptr<FrontEnd>(new FrontEnd(std::move(s)));
}

bool FrontEnd::PumpEvents(World& world) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(s_->window, &ww, &wh);
    s_->FollowSize();
    // Mouse events come in window points, which differ from pixels on high-density displays: 2560
    // pixels over 1280 points gives 2. A zero window size falls back to 1.
    const float sx = ww > 0 ? static_cast<float>(s_->width) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(s_->height) / static_cast<float>(wh) : 1.0f;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            s_->closed = true;
            continue;
        }
        if (e.type == SDL_WINDOWEVENT) {
            s_->FollowSize();
            continue;
        }
        s_->input.Handle(world, e, sx, sy);
    }
    // Must follow the loop, as the look stick takes the motion summed over its events.
    s_->input.EndPump(world);
    return !s_->closed;
}

void FrontEnd::Render(World& world) {
    using Clock = std::chrono::steady_clock;
    s_->FollowSize();
    // Done on the first call only, and before the timing starts, so it does not show in the scene
    // cost.
    if (!s_->tablesRead) {
        const AssetDatabase& content = AssetDatabase::Current();
        s_->scene->SetTables(MeshShapeTable::Gather(content), SpriteColorTable::Gather(content));
        s_->ui->SetSprites(SpriteColorTable::Gather(content));
        s_->tablesRead = true;
    }
    const auto t0 = Clock::now();
    s_->scene->Build(world);
    const auto t1 = Clock::now();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // The UI is laid out in drawable pixels, as Screen holds them.
    ImGuiIO& io = ImGui::GetIO();
    // The SDL backend has just set these from the window, in points, so they are overwritten after
    // it.
    io.DisplaySize = ImVec2(static_cast<float>(s_->width), static_cast<float>(s_->height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    s_->ui->Build(world, *ImGui::GetBackgroundDrawList(), s_->font, s_->input.pressedUi());
    ImGui::Render();
    // The display may still be drawing the last frame (a software OpenGL draws on threads
    // of its own): that wait is the display's time, kept apart from our submitting.
    const auto tw = Clock::now();
    glFinish();
    const auto t2 = Clock::now();
    // The scene goes first so that the UI covers it.
    s_->scene->Submit(s_->width, s_->height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const auto t3 = Clock::now();
    s_->cost.scene = Ms(t1 - t0);
    s_->cost.ui = Ms(tw - t1);
    s_->cost.display = Ms(t2 - tw);
    s_->cost.submit = Ms(t3 - t2);
}

void FrontEnd::Present() { SDL_GL_SwapWindow(s_->window); }

Pixels FrontEnd::ReadPixels() const {
    Pixels p;
    p.width = s_->width;
    p.height = s_->height;
    p.rgba.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    // Rows must be packed tightly to fit the buffer: with an alignment of 8, a row of 3 pixels
    // would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    // OpenGL reads bottom row first.
    const size_t row = static_cast<size_t>(p.width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle: with 5 rows, 0 and 4, then 1 and 3, while row
    // 2 stays.
    for (int y = 0; y < p.height / 2; ++y) {
        uint8_t* a = p.rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = p.rgba.data() + static_cast<size_t>(p.height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    // Blending can leave any alpha in the back buffer, which would make a saved image see-through.
    for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
    return p;
}

bool FrontEnd::Screenshot(World& world, const std::string& path, std::string& error) {
    Render(world);
    const Pixels p = ReadPixels();
    // Comes after the read, because a swap leaves the back buffer undefined. The frame is shown
    // even if the file then cannot be written.
    Present();
    if (!stbi_write_png(path.c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4)) {
        error = fmt::format("the screenshot \"{}\" could not be written", path);
        return false;
    }
    return true;
}

void FrontEnd::Resize(int width, int height) {
    SDL_SetWindowSize(s_->window, width, height);
    // If the system applies the new size later, the next PumpEvents or Render picks it up.
    s_->FollowSize();
}

int FrontEnd::width() const { return s_->width; }
int FrontEnd::height() const { return s_->height; }
const FrameCost& FrontEnd::lastCost() const { return s_->cost; }
bool FrontEnd::closed() const { return s_->closed; }

}  // namespace bh::window
