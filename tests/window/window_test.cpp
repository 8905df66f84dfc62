// The window front end under a virtual display: the first level drawn in a real window
// and read back, checked by pixel regions worked out from the camera and the UI models,
// with input synthesized as SDL events; and the barnhold executable's window flags.
// Runs under xvfb-run (Mesa's software OpenGL); the frames step the clock at 1/64 s.
#include "economy/currency.h"
#include "platform/input/input.h"
#include "platform/kit/orbit_camera.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "platform/render/screen.h"
#include "platform/render/shapes.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "platform/ui/ui_system.h"
#include "platform/window/front_end.h"
#include "session/game.h"
#include "session/waves.h"
#include "support/scene_fixture.h"
#include "support/temp_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <memory>
#include <sys/wait.h>

namespace barnhold::test {
namespace {

using namespace bh;
using window::FrontEnd;
using window::Pixels;

constexpr Color kMarked{1, 0, 1, 1};  // a colour no shipped material has

struct Rgb {
    int r, g, b;
};
// Screen points count y from the bottom, as the UI boxes and projected points here do. Points off
// the picture read its nearest edge pixel instead of memory outside it. The picture must not be
// empty, since clamp needs a lower bound no greater than the upper.
Rgb At(const Pixels& p, Vec2 s) {
    const int x = std::clamp(static_cast<int>(s.x), 0, p.width - 1);
    const int y = std::clamp(static_cast<int>(s.y), 0, p.height - 1);
    const uint8_t* px = p.At(x, y);
    return {px[0], px[1], px[2]};
}
// The sum of the three channel differences, from 0 for equal colours to 765 for black against
// white.
int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
// The limits are loose because lighting changes the drawn colour: full magenta is 255, 0, 255, and
// one shaded down to half still passes. The barn and ground tests compare channels with each other
// for the same reason.
bool IsMarked(Rgb c) { return c.r > 120 && c.b > 120 && c.g < 90; }
bool IsBarn(Rgb c) { return c.r > c.g + 40 && c.r > c.b + 40; }
bool IsGround(Rgb c) { return c.g > c.r + 15 && c.g > c.b + 15; }

// One window and the first level for the whole program: SDL and the 2D layer hold
// process-wide state, so the cases share them in order.
struct Session {
    // Members are destroyed in reverse order, so the front end must stay declared after the scene
    // it draws.
    bh::test::SceneFixture scene;
    SettingsStore store;
    std::unique_ptr<FrontEnd> front;

    Session() {
        // The store is made current before any assets or levels load, so whatever asks for the
        // current settings from then on gets this one and not a player's.
        SettingsStore::SetCurrent(&store);
        EXPECT_TRUE(scene.assets().LoadFolder(BARNHOLD_ASSETS_DIR).ok);
        InstallSceneSource(scene.world(), scene.assets());
        scene.world().Service<Input>();
        window::WindowOptions o;
        o.width = 640;
        o.height = 360;
        // Without vsync the frames don't wait for the display, which matters for cases that draw
        // more than a thousand.
        o.vsync = false;
        std::string problem;
        bool noDisplay = false;
        front = FrontEnd::Open(o, problem, noDisplay);
        // A constructor can't use ASSERT, so a failed open is recorded here and front stays null;
        // the suite setup and SetUp both check for that.
        EXPECT_TRUE(front) << problem;
    }
    ~Session() {
        // The window closes while the world and the store are still alive, and the current pointer
        // is cleared before the store it points to goes.
        front.reset();
        SettingsStore::SetCurrent(nullptr);
    }
    World& world() { return scene.world(); }

    // Steps the game, then draws and reads the frame back as a window run does.
    Pixels Frame(int frames = 1) {
        Pixels p;
        for (int i = 0; i < frames; ++i) {
            // Events are pumped before the step, so input a test has queued is seen by the game in
            // this same frame.
            front->PumpEvents(world());
            scene.Step();
            front->Render(world());
            // Only the last frame is read, and before Present, because the back buffer's contents
            // are not defined once the buffers are swapped.
            if (i + 1 == frames) p = front->ReadPixels();
            front->Present();
        }
        return p;
    }
};

// Set only while the WindowTest suite runs. Code outside that suite must expect null.
Session* g_session = nullptr;

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_session = new Session();
        // The session is kept even without a window, so that SetUp can look at it and skip each
        // case.
        if (!g_session->front) return;
        const int index = g_session->world().scenes().IndexOf("Level1");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(g_session->world().scenes().LoadNow(index));
        // One frame lets the level start up before its camera is taken over.
        g_session->Frame();
        // A fixed view of the barn from its right side, toward its back corner, low enough that what
        // stands behind the barn is hidden by it.
        for (OrbitCamera* orbit : g_session->world().FindAll<OrbitCamera>()) orbit->SetEnabled(false);
        Camera* cam = Camera::Main();
        ASSERT_NE(cam, nullptr);
        // Detached, so no moving parent can carry the camera away from the pose set below. The
        // case that looks at a zombie moves it again for those that follow.
        cam->transform().SetParent(nullptr);
        const Vec3 eye(12, 3.2f, -4);
        const Vec3 target(0, 1.6f, 0);
        // quatLookAtLH needs a unit direction, hence the normalize.
        cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(target - eye), Vec3(0, 1, 0)));
    }
    static void TearDownTestSuite() {
        delete g_session;
        g_session = nullptr;
    }
    void SetUp() override {
        // Skipping from SetUp keeps the test body from running, so the bodies can use the front
        // end without checking it.
        if (!g_session || !g_session->front) GTEST_SKIP() << "no window";
    }
    Session& s() { return *g_session; }

    // Whether a screen point lies under a UI graphic that draws now.
    bool UnderUi(Vec2 p) {
        for (UiRect* r : s().world().FindAll<UiRect>()) {
            // A graphic's own state is not enough: a group above it with alpha 0 hides it too.
            if (!r->isActiveAndEnabled() || r->IsCulled() || UiGroup::Resolve(r->entity()).alpha <= 0) continue;
            const auto* img = r->GetComponent<UiImage>();
            const auto* txt = r->GetComponent<UiText>();
            // The whole rectangle counts, even where a sprite may be transparent. That can only
            // drop a sample point too many, never keep one that the UI covers.
            if (((img && img->enabled() && img->color.a > 0) || (txt && txt->enabled() && !txt->text.empty())) &&
                r->ContainsScreenPoint(p))
                return true;
        }
        return false;
    }
    static Vec2 Project(const Vec3& w) {
        // The third component is dropped, so a point behind the camera can't be told from one in
        // front; callers pass points the camera faces.
        const Vec3 p = Camera::Main()->WorldToScreen(w);
        return Vec2(p.x, p.y);
    }
    // This sends half a click. The caller sends both halves with frames between them, so the game
    // sees the button held and then let go.
    void Click(Vec2 p, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = static_cast<int>(p.x);
        // SDL counts y from the top and the game from the bottom: in a window 360 high, y = 0
        // becomes 359.
        e.button.y = Screen::height() - 1 - static_cast<int>(p.y);
        // SDL copies the event into its queue, so the local may go; it waits there until the next
        // PumpEvents.
        SDL_PushEvent(&e);
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // Only the scancode is filled in, so the key is known by its place on the keyboard and not
        // by the letter it types.
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
};

TEST_F(WindowTest, TheBarnHidesWhatStandsBehindItOnTheGround) {
    Entity* frame = s().world().FindByName("Body");
    ASSERT_NE(frame, nullptr);
    // A zombie straight behind the barn, marked in a colour of its own.
    Entity* zombie = s().scene.Instantiate("ZombieAverage");
    ASSERT_NE(zombie, nullptr);
    const Vec3 eye = Camera::Main()->position();
    Vec3 away = glm::normalize(Vec3(-eye.x, 0, -eye.z));
    // The line from the camera through the origin, carried on 5.5 m past it at ground level: from
    // the eye at (12, -4) that is about (-5.2, 1.7) in x and z.
    zombie->transform().SetPosition(away * 5.5f);
    for (Renderer* r : zombie->GetComponentsInChildren<Renderer>()) r->material()->SetColor(kMarked);

    const Pixels p = s().Frame(128);  // 2 s
    std::string dumpError;
    // Only for looking at the picture by hand when the variable is set; no check depends on it.
    if (const char* dump = std::getenv("BARNHOLD_WINDOW_TEST_DUMP")) s().front->Screenshot(s().world(), dump, dumpError);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 360);
    // The two faces the camera sees (+x and -z), sampled below the roof's overhang.
    const MeshShapeTable table = MeshShapeTable::Gather(s().scene.assets());
    const MeshShape* shape = table.Find("Barn_Frame");
    ASSERT_NE(shape, nullptr);
    // Half the mesh's size gives the planes of its faces. Up to 5 by 5 points are then sampled on
    // each of two of them, 50 in all.
    const Vec3 half = shape->size * 0.5f;
    long faceBrightness[2] = {0, 0};
    int barnSamples = 0;
    for (int face = 0; face < 2; ++face)
        for (float u = 0.2f; u <= 0.81f; u += 0.15f)
            for (float v = 0.1f; v <= 0.5f; v += 0.1f) {
                // v runs up from the mesh's bottom edge, so 0.1 to 0.5 covers its lower half and
                // stops short of the roof.
                const float y = shape->offset.y - half.y + v * shape->size.y;
                // The point sits 1 cm outside the face, and u runs along the face's length.
                const Vec3 w = face == 0 ? Vec3(half.x + 0.01f, y, -half.z + u * shape->size.z)
                                         : Vec3(-half.x + u * shape->size.x, y, -half.z - 0.01f);
                const Vec2 sp = Project(w);
                if (UnderUi(sp)) continue;
                const Rgb c = At(p, sp);
                EXPECT_TRUE(IsBarn(c)) << "face " << face << " at (" << sp.x << ", " << sp.y << "): " << c.r << " "
                                       << c.g << " " << c.b;
                faceBrightness[face] += c.r + c.g + c.b;
                ++barnSamples;
            }
    // This guards the checks in the loop, which pass unseen if the UI covers the points, and it
    // keeps the divisor below at 10 or more.
    ASSERT_GT(barnSamples, 20);
    // Half the samples stand for one face, so the quotient is roughly the difference per point,
    // out of 765. Walls lit from a direction should differ by more than 15.
    EXPECT_GT(std::abs(faceBrightness[0] - faceBrightness[1]) / (barnSamples / 2), 15)
        << "the two faces are shaded alike";

    // Ground: the lower screen outside the barn's projected box.
    Vec2 mn(1e9f, 1e9f), mx(-1e9f, -1e9f);
    // The bits of i choose the side on x, y and z, so 5 is +x, -y, +z. The projected corners give
    // a screen box that holds the whole mesh.
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner = shape->offset + Vec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
        const Vec2 sp = Project(corner);
        mn = glm::min(mn, sp);
        mx = glm::max(mx, sp);
    }
    int groundSamples = 0, ground = 0;
    // 40 columns by 10 rows over the lowest third of the picture, before those under the UI or the
    // barn are dropped.
    for (int x = 8; x < p.width; x += 16)
        for (int y = 4; y < p.height / 3; y += 12) {
            const Vec2 sp(static_cast<float>(x), static_cast<float>(y));
            // The margin of 4 pixels keeps blended pixels along the barn's edge out of the count.
            if (UnderUi(sp) || (sp.x >= mn.x - 4 && sp.x <= mx.x + 4 && sp.y >= mn.y - 4 && sp.y <= mx.y + 4)) continue;
            ground += IsGround(At(p, sp));
            ++groundSamples;
        }
    EXPECT_GT(groundSamples, 30);
    // Props and the player stand on it here and there.
    EXPECT_GT(ground, groundSamples * 85 / 100) << ground << " of " << groundSamples;

    int marked = 0;
    // Every pixel is looked at, so a sliver of the zombie at the barn's outline would count too.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) marked += IsMarked(At(p, Vec2(x, y)));
    EXPECT_EQ(marked, 0) << "the zombie behind the barn shows through it";
    // The level is shared, so the marked zombie must be gone before the next case draws.
    s().world().Destroy(*zombie);
    s().Frame();
}

TEST_F(WindowTest, AClosedWindowDrawsNothingAndAnOpenedOneCoversTheScene) {
    Entity* background = s().world().FindByName("HUD/Traps/Pivot/Background");
    ASSERT_NE(background, nullptr);
    const UiBox box = background->GetComponent<UiRect>()->ScreenBox();
    // An image is drawn in its own colour multiplied by its sprite's, so the expected panel colour
    // is that product.
    const Color panel = background->GetComponent<UiImage>()->color *
                        *SpriteColorTable::Gather(s().scene.assets()).Find(background->GetComponent<UiImage>()->sprite);
    const Rgb panelRgb{static_cast<int>(panel.r * 255), static_cast<int>(panel.g * 255), static_cast<int>(panel.b * 255)};
    // Along the bottom of the panel, clear of its list, labels and back button.
    std::vector<Vec2> points;
    for (float u : {0.02f, 0.3f, 0.7f, 0.95f})
        for (float v : {0.1f, 0.16f}) points.emplace_back(box.min.x + u * box.size().x, box.min.y + v * box.size().y);

    const Pixels closed = s().Frame();
    // The same points must first look unlike the panel; otherwise matching it later would prove
    // nothing.
    for (Vec2 pt : points) EXPECT_GT(Distance(At(closed, pt), panelRgb), 60) << "closed, at " << pt.x;

    ASSERT_TRUE(UiSystem::Current()->PressByName("TrapsButton"));
    // 40 frames are 0.625 s, time for the window to finish opening before it is read.
    const Pixels open = s().Frame(40);
    // The panel is nearly opaque: what is left of the scene barely tints it.
    for (Vec2 pt : points) EXPECT_LT(Distance(At(open, pt), panelRgb), 40) << "open, at " << pt.x << ", " << pt.y;
    // Closed again, with the same wait, because later cases look at the same HUD.
    ASSERT_TRUE(UiSystem::Current()->PressByName("Traps/Pivot/BackButton"));
    s().Frame(40);
}

TEST_F(WindowTest, TheGoldLabelRedrawsWhenTheGoldChanges) {
    Entity* label = s().world().FindByName("HUD/StatusBar/Money");
    ASSERT_NE(label, nullptr);
    const UiBox box = label->GetComponent<UiRect>()->ScreenBox();
    // Copies the label's pixels row by row. It reads them directly, without the clamping in At, so
    // the box must lie inside the picture. Both calls use the same box, so the two results are
    // equal in length and differ only by content.
    auto region = [&](const Pixels& p) {
        std::vector<uint8_t> out;
        for (int y = static_cast<int>(box.min.y); y < static_cast<int>(box.max.y); ++y)
            for (int x = static_cast<int>(box.min.x); x < static_cast<int>(box.max.x); ++x) {
                const uint8_t* px = p.At(x, y);
                out.insert(out.end(), px, px + 3);
            }
        return out;
    };
    const auto before = region(s().Frame());
    CurrencyController* money = Game::Instance()->StatusBar->Money();
    ASSERT_NE(money, nullptr);
    money->AddMoney(7777);
    // The second frame gives the new amount time to reach the drawn text.
    const auto after = region(s().Frame(2));
    EXPECT_NE(before, after);
}

TEST_F(WindowTest, AHorizontalFillAtFortyPercentCoversFortyPercentOfItsRect) {
    Entity& e = s().world().CreateEntity("FillProbe");
    auto& rect = e.AddComponent<UiRect>();
    rect.size = Vec2(300, 40);
    rect.anchoredPosition = Vec2(0, 0);
    auto& img = e.AddComponent<UiImage>();
    // The same magenta as kMarked, so IsMarked can tell filled pixels from the scene behind them.
    img.color = Color(1, 0, 1, 1);
    img.type = ImageType::Filled;
    img.fillMethod = FillMethod::Horizontal;
    img.fillOrigin = 0;
    img.SetFillAmount(0.4f);
    const Pixels p = s().Frame();
    // The box is read after a frame has been drawn, once the new rectangle has been laid out.
    const UiBox box = rect.ScreenBox();
    int filled = 0, total = 0;
    // One row through the middle is enough for a horizontal fill. In a box 300 pixels wide, 120
    // should be filled, and the tolerance allows 3 either way.
    for (int x = static_cast<int>(box.min.x); x < static_cast<int>(box.max.x); ++x) {
        ++total;
        filled += IsMarked(At(p, Vec2(x + 0.5f, box.center().y)));
    }
    EXPECT_NEAR(static_cast<double>(filled) / total, 0.4, 0.01);
    EXPECT_TRUE(IsMarked(At(p, Vec2(box.min.x + 2, box.center().y))));  // filled from the left
    s().world().Destroy(e);
    s().Frame();
}

TEST_F(WindowTest, AHeldKeyReadsAsItsAction) {
    Key(SDL_SCANCODE_W, true);
    // The press is sent once, so the value must last through three frames without a new event.
    s().Frame(3);
    EXPECT_EQ(Input::Current().ActionValue("MoveY"), 1.0f);
    // The release also matters to later cases, which would otherwise run with the key still down.
    Key(SDL_SCANCODE_W, false);
    s().Frame(2);
    EXPECT_EQ(Input::Current().ActionValue("MoveY"), 0.0f);
}

TEST_F(WindowTest, AClickOnReadyEndsThePreparationFiresNoShotAndTheWaveShows) {
    WaveManager* director = s().world().FindFirst<WaveManager>();
    ASSERT_NE(director, nullptr);
    // This case needs the first preparation still running, so the cases before it must not use up
    // its time. It ends that preparation for good.
    ASSERT_TRUE(director->isTimerActive);
    Entity* ready = s().world().FindByName("HUD/ReadyButton");
    ASSERT_NE(ready, nullptr);
    ASSERT_GT(UiGroup::Resolve(*ready).alpha, 0.0f);
    const Vec2 at = ready->GetComponent<UiRect>()->ScreenBox().center();
    bool shot = false;
    Click(at, true);
    for (int i = 0; i < 3; ++i) {
        s().Frame();
        // Read after every frame and kept, because a press may show for a single frame only.
        shot = shot || Input::Current().ActionPressed("Shot");
    }
    Click(at, false);
    for (int i = 0; i < 3; ++i) {
        s().Frame();
        shot = shot || Input::Current().ActionPressed("Shot");
    }
    EXPECT_FALSE(shot);
    EXPECT_TRUE(director->isReady);
    EXPECT_FALSE(director->isTimerActive);

    // Every average zombie marked, then the first one in view.
    auto skin = s().scene.assets().Get<Material>("Material", "Zombie_Average");
    ASSERT_NE(skin, nullptr);
    skin->SetColor(kMarked);
    Entity* zombie = nullptr;
    // Waits up to 1280 frames, 20 s of game time, and stops at the first frame with a match. If
    // several came in that frame, the last one found is kept.
    for (int i = 0; i < 64 * 20 && !zombie; ++i) {
        s().Frame();
        for (Entity* e : s().world().FindAllWithTag("Enemy"))
            if (e->name().find("Average") != std::string::npos) zombie = e;
    }
    ASSERT_NE(zombie, nullptr) << "no zombie came";
    const Vec3 body = zombie->transform().position() + Vec3(0, 0.9f, 0);
    Camera* cam = Camera::Main();
    // The camera goes 1.5 m above the body's middle and 4.5 m to its -z side, close enough for the
    // zombie to fill the sampled square.
    const Vec3 eye = body + Vec3(0, 1.5f, -4.5f);
    cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(body - eye), Vec3(0, 1, 0)));
    const Pixels p = s().Frame();
    // The zombie may have walked during the frame just drawn, so its position is read again before
    // projecting.
    const Vec3 now = zombie->transform().position() + Vec3(0, 0.9f, 0);
    const Vec2 sp = Project(now);
    // The square is 7 by 7 pixels, so more than 30 of 49 must be marked; some are allowed to fall
    // past the body's edge.
    int marked = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) marked += IsMarked(At(p, sp + Vec2(dx, dy)));
    EXPECT_GT(marked, 30) << "at (" << sp.x << ", " << sp.y << ")";
}

TEST_F(WindowTest, AResizeReachesTheScreenAndTheHudsAnchors) {
    s().front->Resize(800, 450);
    // The window system applies a new size in its own time, so this waits for it, for at least a
    // second in all before giving up.
    for (int i = 0; i < 200 && Screen::width() != 800; ++i) {
        s().Frame();
        SDL_Delay(5);  // the X server's own pace, not the game's
    }
    // One more frame lets the HUD be laid out at the new size before its boxes are read.
    s().Frame();
    ASSERT_EQ(Screen::width(), 800);
    ASSERT_EQ(Screen::height(), 450);
    const UiScaler* scaler = s().world().FindByName("HUD")->GetComponent<UiScaler>();
    const float k = scaler->scale();
    // 450 / 720 is 0.625, so the pause button's corner is expected 24 * 0.625 = 15 pixels in from
    // the top right, at (785, 435), and the look area's centre at (693.75, 106.25).
    EXPECT_FLOAT_EQ(k, 450.0f / 720.0f);
    const UiBox pause = s().world().FindByName("HUD/GameUI/Pivot/PauseButton")->GetComponent<UiRect>()->ScreenBox();
    EXPECT_NEAR(pause.max.x, 800 - 24 * k, 0.5);
    EXPECT_NEAR(pause.max.y, 450 - 24 * k, 0.5);
    const UiBox look = s().world().FindByName("HUD/GameUI/Pivot/Look")->GetComponent<UiRect>()->ScreenBox();
    EXPECT_NEAR(look.center().x, 800 - 170 * k, 0.5);
    EXPECT_NEAR(look.center().y, 170 * k, 0.5);
    EXPECT_EQ(s().Frame().width, 800);
}

// This must stay the last case of the suite, since it closes the window the others share.
TEST_F(WindowTest, ClosingTheWindowEndsTheRun) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_FALSE(s().front->PumpEvents(s().world()));
    EXPECT_TRUE(s().front->closed());
}

// ---- The executable ----

struct Result {
    // -1 stands for a run that could not be started or did not exit by itself, for instance one
    // ended by a signal.
    int status = -1;
    std::string out;
};

Result RunGame(const std::string& args, bool withDisplay) {
    // Both variables are removed for the child only, so SDL finds neither an X11 nor a Wayland
    // display while this process keeps its own.
    const std::string env = withDisplay ? "" : "env -u DISPLAY -u WAYLAND_DISPLAY ";
    // The shell splits this line, so arguments must hold no spaces of their own. Error output is
    // joined to the normal output, and tests find both in out.
    const std::string cmd = env + BARNHOLD_EXE + std::string(" ") + args + " 2>&1";
    Result r;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    // The output is read to its end before pclose; closing the pipe early could break a child that
    // is still writing.
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, f)) r.out.append(buf, n);
    // pclose gives a wait status, not an exit code, and the code in it is meaningful only if the
    // child exited normally.
    const int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class WindowRunTest : public ::testing::Test {
protected:
    // A new folder for each test, so no run finds the saves of another.
    bh::test::TempFolder folder;
    std::string Common() {
        // Once WindowTest has been torn down there is no session to ask, and 4 is used; it has to
        // agree with Level1's place in the scene list.
        const int level = g_session ? g_session->world().scenes().IndexOf("Level1") : 4;
        return "--data-dir " + (folder.Path() / "data").string() + " --level " + std::to_string(level) +
               " --speed max --log-level warning";
    }
};

TEST_F(WindowRunTest, AScreenshotShowsTheLevelAtTheWindowsSize) {
    const std::string shot = (folder.Path() / "shot.png").string();
    const Result r = RunGame(Common() + " --seconds 5 --window 640x360 --screenshot " + shot, true);
    ASSERT_EQ(r.status, 0) << r.out;
    int w = 0, h = 0, n = 0;
    // Asking for 3 channels makes the data w * h * 3 bytes whatever the file holds, which the step
    // of 3 below relies on.
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    bool varied = false;
    // Starts at the second pixel and stops at the first one that differs from pixel 0.
    for (int i = 3; i < w * h * 3 && !varied; i += 3) varied = px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2];
    stbi_image_free(px);
    EXPECT_TRUE(varied) << "the screenshot is one flat colour";
}

TEST_F(WindowRunTest, WithoutADisplayTheRunSaysSoAndGoesOnHeadless) {
    const std::string shot = (folder.Path() / "shot.png").string();
    // No --window here: a screenshot alone lets the run fall back to headless and still end with
    // 0.
    const Result r = RunGame(Common() + " --seconds 5 --screenshot " + shot, false);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("running headless"), std::string::npos) << r.out;
    // A wave reported at 4 s shows that the game really ran on after the message.
    EXPECT_NE(r.out.find("[t=  4s] wave"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(shot));

    // Asking for a window outright is different: without a display the run ends with 2.
    const Result asked = RunGame(Common() + " --seconds 1 --window 640x360", false);
    EXPECT_EQ(asked.status, 2) << asked.out;
}

TEST_F(WindowRunTest, AnUnwritableScreenshotFailsTheRunAndKeepsItsSaves) {
    // Nothing creates this folder, so the write has to fail.
    const std::string shot = (folder.Path() / "no-such-folder" / "shot.png").string();
    const auto settings = folder.Path() / "data" / "settings.json";
    std::filesystem::create_directories(settings.parent_path());
    {
        // The inner scope closes the file, so its text is on disk before the game starts and reads
        // it.
        std::ofstream out(settings);
        out << R"({"format": 1, "values": {"SavedLevel": 4, "gems": "12"}})";
    }
    const Result r = RunGame(Common() + " --seconds 5 --window 640x360 --screenshot " + shot, true);
    // 1 marks a run that failed to write its picture, apart from the 2 for a window that could not
    // be had.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\"" + shot + "\" could not be written"), std::string::npos) << r.out;
    std::ifstream in(settings);
    const auto values = nlohmann::json::parse(in)["values"];
    // Both values written before the run must come through it unchanged, gems still as a string.
    EXPECT_EQ(values["SavedLevel"], 4);
    EXPECT_EQ(values["gems"], "12");
    // The run itself ended normally and saved: what it set at start is there.
    EXPECT_TRUE(values.contains("EquippedGun")) << values.dump();
}

}  // namespace
}  // namespace barnhold::test
