/*
 * Runs the tutorial's text panels on small JSON scenes and compares the label, voice lines and
 * events with exact frame counts. TextManager types its queue by itself and ends by firing its
 * events and hiding; TutorialTextOnceScript first waits in real time, speaks a voice line with a
 * text, and after clearing the label waits for StartTextQueue. Both report finished texts through
 * one static event, which TypedTexts collects. The fixtures load a scene first and step it
 * afterwards, so that fields set in between hold from the first letter. RandomTextDisplay is
 * tested apart, for even draws and for missing parts.
 */
#include "tutorial/text_panels.h"

#include "audio/audio_manager.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/core/random.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/utf8.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace bh;
using bh::test::SceneFixture;

namespace barnhold::test {
namespace {

// Builds a JSON array to paste into a scene: {"ab", "cd"} gives ["ab", "cd"] and no texts give [].
// The length is above 1 as soon as one element follows the bracket, which decides on the comma;
// dump adds the quotes and escapes.
std::string Quoted(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const std::string& t : texts) out += (out.size() > 1 ? ", " : "") + Json(t).dump();
    return out + "]";
}

// Every "text PANEL: TEXT" the panels report while it lives.
class TypedTexts {
public:
    // The event is static and outlives the test, while the lambda holds this object's address. The
    // object is therefore also the key, by which the destructor removes the subscription; without
    // that a later test would write into a dead list. It must not be copied or moved while
    // subscribed.
    TypedTexts() {
        TypewriterPanel::OnTextTyped.Subscribe(
            [this](const std::string& panel, const std::string& text) { lines.push_back(panel + ": " + text); }, this);
    }
    ~TypedTexts() { TypewriterPanel::OnTextTyped.UnsubscribeKey(this); }
    std::vector<std::string> lines;
};

// ---- TextManager ----

// A panel with its label and a "Done" object its events switch off; the events list holds
// an empty element and a null one, which are skipped.
class TextManagerTest : public SceneFixture, public ::testing::Test {
protected:
    void Load(const std::vector<std::string>& texts) {
        Entity* root = LoadSceneJson(R"({"entities": [
          {"name": "Done"},
          {"name": "Tips", "components": [{"type": "UiText", "text": "authored"},
            {"type": "TextManager", "textDisplay": "#self/UiText", "textQueue": )" + Quoted(texts) + R"(,
             "EventsBetweenWaves": [[{"entity": "#/Done", "op": "SetActive", "arg": 0}], [], null]}]}]})");
        ASSERT_NE(root, nullptr);
        // Looked up by name because the loader's root is not the panel in this scene.
        panel = world().FindByName("Tips")->GetComponent<TextManager>();
        done = world().FindByName("Done");
        ASSERT_TRUE(panel && done);
        // The empty and the null element keep their places in the list, so index 0 is surely the
        // event that switches Done off.
        ASSERT_EQ(panel->EventsBetweenWaves.size(), 3u);
        // Counts the firings next to the scene's own action, since Done can show that the events
        // ran but not how often.
        panel->EventsBetweenWaves[0].AddListener([this] { ++fired; });
    }
    const std::string& Label() const { return panel->textDisplay->GetText(); }
    bool Off() const { return !panel->entity().activeSelf(); }

    TextManager* panel = nullptr;
    Entity* done = nullptr;
    int fired = 0;
    TypedTexts typed;
};

TEST_F(TextManagerTest, TypesEachTextPausesAndEndsWithItsEvents) {
    // With frames of a hundredth of a second, frame numbers read directly as times: a letter step
    // of 0.05 s is 5 frames.
    SetFrameTime(0.01f);
    Load({"ab", "cd"});
    // Label changes and the end, in hundredths of a second from the first frame.
    std::vector<std::pair<std::string, int>> changes;
    int endedAt = -1;
    std::string last = Label();
    for (int frame = 0; frame < 300 && endedAt < 0; ++frame) {
        Step();
        // The assignment inside the call updates last as it records the change, so a label that
        // stays the same for many frames gives one entry.
        if (Label() != last) changes.emplace_back(last = Label(), frame);
        if (Off()) endedAt = frame;
        if (frame < 220) ASSERT_EQ(fired, 0) << frame;
    }
    // After its last letter a text waits one more letter step and then 1 s: "ab" is complete at 5,
    // so "c" comes at 5 + 5 + 100 = 110. In the same way "cd" at 115 leads to the end at 220, and
    // the events may not fire any earlier.
    const std::vector<std::pair<std::string, int>> expected = {{"a", 0}, {"ab", 5}, {"c", 110}, {"cd", 115}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(endedAt, 220);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(done->activeSelf());
    EXPECT_EQ(typed.lines, (std::vector<std::string>{"Tips: ab", "Tips: cd"}));
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
}

TEST_F(TextManagerTest, ASkipStartsTheNextTextAtOnceAndOnTheLastEndsThePanelOnce) {
    Load({"abc", "def"});
    Step(2);
    ASSERT_EQ(Label(), "a");
    panel->MoveToNextText();
    EXPECT_EQ(Label(), "d") << "the next text starts in the call";
    EXPECT_EQ(panel->currentTextIndex, 1);
    // Long enough for the cut-off "abc" to have written over the label if its routine still ran,
    // yet short of the end of "def", which needs about 3 * 4 + 64 = 76 frames.
    Step(70);
    EXPECT_EQ(Label(), "def") << "the skipped text's routine is gone";
    EXPECT_EQ(panel->currentTextIndex, 1);

    panel->MoveToNextText();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(Off());
    EXPECT_FALSE(done->activeSelf());
    // "def" is reported although its closing pause was skipped, because the report belongs to the
    // typing and not to the pause.
    EXPECT_EQ(typed.lines, (std::vector<std::string>{"Tips: def"})) << "a cut-short text is not reported";

    // Switched on again so that another run of the events would be seen. The index of 2, equal to
    // the queue's size, marks the panel as finished, and neither call may start it again.
    done->SetActive(true);
    panel->MoveToNextText();
    panel->StartTextQueue();
    EXPECT_EQ(fired, 1) << "a finished panel fires its events once";
    EXPECT_TRUE(done->activeSelf());
    EXPECT_EQ(panel->currentTextIndex, 2);

    panel->entity().SetActive(true);  // shown again by a later event
    Step();
    EXPECT_TRUE(Off()) << "a finished panel is not reused";
    EXPECT_EQ(fired, 1);
}

TEST_F(TextManagerTest, AnEmptyQueueTypesAndFiresNothing) {
    Load({});
    // Longer than any letter step and pause, so an ending that came by itself would show. An empty
    // queue does not count as a finished one: the panel stays visible with its authored text.
    StepSeconds(3);
    panel->MoveToNextText();
    EXPECT_EQ(Label(), "authored");
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(Off());
    EXPECT_TRUE(done->activeSelf());
    EXPECT_TRUE(typed.lines.empty());
}

// One step per code point: each row is a text and the label after each step.
TEST_F(TextManagerTest, TypesACodePointPerStepAndKeepsInvalidBytes) {
    // The valid flag tells whether the label has to be well-formed UTF-8 after each step. Bytes
    // that form no code point get a step of their own, so nothing of the text is lost.
    struct Case {
        std::string text;
        std::vector<std::string> steps;
        bool valid;
    } cases[] = {
        {"\xC3\xA9", {"\xC3\xA9"}, true},                                        // é
        {"a\xF0\x9F\x90\xB7z", {"a", "a\xF0\x9F\x90\xB7", "a\xF0\x9F\x90\xB7z"}, true},  // a 4-byte emoji
        {"x\xFFy", {"x", "x\xFF", "x\xFFy"}, false},
        {"\xE2\x80", {"\xE2", "\xE2\x80"}, false},  // a sequence cut short: byte by byte
    };
    for (const Case& c : cases) {
        // A world of its own for each row, so no panel from an earlier row is still typing.
        SceneFixture f;
        Entity* root = f.LoadSceneJson(R"({"entities": [{"name": "P", "components": [{"type": "UiText"},
            {"type": "TextManager", "textDisplay": "#self/UiText", "textDisplaySpeed": 0.25}]}]})");
        ASSERT_NE(root, nullptr);
        auto* tm = root->GetComponent<TextManager>();
        tm->textQueue = {c.text};  // set in code: the loader would not keep invalid UTF-8
        std::vector<std::string> seen;
        // A step of 0.25 s is exactly 16 frames of 1/64 s, and the first letter comes in the first
        // frame. Sixteen frames for a step thus show them all and stop before the panel can end.
        for (int frame = 0; frame < 16 * static_cast<int>(c.steps.size()); ++frame) {
            f.Step();
            // Only changes are stored, so seen becomes the list of labels in the order they
            // appeared.
            const std::string& label = tm->textDisplay->GetText();
            if (seen.empty() || seen.back() != label) seen.push_back(label);
        }
        EXPECT_EQ(seen, c.steps) << c.text;
        for (const std::string& s : seen)
            if (c.valid) EXPECT_EQ(Utf8CodePoints(s).size(), Utf8Length(s)) << c.text;
    }
}

TEST_F(TextManagerTest, AMixedScriptTextTypesInTenValidSteps) {
    const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xF0\x9F\x90\xB7!";  // "Привет, 🐷!"
    Load({text});
    panel->textDisplaySpeed = 0.25f;
    std::vector<std::string> seen;
    for (int frame = 0; frame < 16 * 10; ++frame) {
        Step();
        if (seen.empty() || seen.back() != Label()) seen.push_back(Label());
    }
    // Six letters of two bytes, a comma, a space, an emoji of four bytes and an exclamation mark:
    // 19 bytes but 10 code points. Typing by bytes would give more steps and broken labels in
    // between.
    ASSERT_EQ(seen.size(), 10u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(Utf8Length(seen[i]), i + 1);
        EXPECT_EQ(text.compare(0, seen[i].size(), seen[i]), 0) << "a byte prefix of the text";
        for (char32_t cp : Utf8CodePoints(seen[i])) EXPECT_NE(cp, U'\uFFFD') << "valid after step " << i;
    }
    EXPECT_EQ(seen.back(), text);
    // The last letter appears at frame 144 and its wait would end at 160, after the loop. The
    // report is there all the same, so it comes with the last letter.
    EXPECT_EQ(typed.lines, (std::vector<std::string>{"Tips: " + text}));
}

// ---- TutorialTextOnceScript ----

const char* kVoices = R"({"assets": [
  {"type": "AudioClip", "name": "Prep", "length": 60},
  {"type": "AudioClip", "name": "Voice0", "length": 1},
  {"type": "AudioClip", "name": "Voice1", "length": 1},
  {"type": "AudioClip", "name": "Voice2", "length": 1}]})";

// A level session whose music player plays its preparation music, and a guide panel.
class OnceScriptTest : public SceneFixture, public ::testing::Test {
protected:
    // EXPECT is used because ASSERT returns from its function, which a constructor does not allow.
    OnceScriptTest() { EXPECT_TRUE(AddAssets("voices.json", kVoices).ok); }
    ~OnceScriptTest() override {
        // These events are static, so what a test's scene subscribed would otherwise remain for
        // the next test.
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }
    void Load(const std::vector<std::string>& texts, float delay, float speed = 0.05f) {
        // Prep is the one source that starts by itself, and it loops, because a voice line is
        // heard only while music plays. The clips match the texts by index: Voice1 belongs to the
        // second text. The delay and speed are written as plain decimals, which JSON accepts.
        Entity* root = LoadSceneJson(R"({"entities": [
          {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
          {"name": "Audio", "components": [{"type": "AudioManager"}]},
          {"name": "Session", "components": [{"type": "Game", "backgroundMusicManager": "#/Music/BackgroundMusic"}]},
          {"name": "Music", "components": [{"type": "BackgroundMusic", "PrepStageMusic": "#/Music/Prep",
             "BattleMusicSource": "#/Music/Battle", "WinMusicSource": "#/Music/Win"}],
           "children": [
            {"name": "Prep", "components": [{"type": "AudioSource", "clip": "@AudioClip/Prep", "loop": true}]},
            {"name": "Battle", "components": [{"type": "AudioSource", "playOnAwake": false}]},
            {"name": "Win", "components": [{"type": "AudioSource", "playOnAwake": false}]}]},
          {"name": "GuideText", "components": [{"type": "UiGroup"}, {"type": "UiText"},
            {"type": "TutorialTextOnceScript", "DelayStart": )" + std::to_string(delay) + R"(,
             "AudioClips": ["@AudioClip/Voice0", "@AudioClip/Voice1", "@AudioClip/Voice2"],
             "textDisplay": "#self/UiText", "textDisplaySpeed": )" + std::to_string(speed) + R"(,
             "textQueue": )" + Quoted(texts) + "}]}]}");
        ASSERT_NE(root, nullptr);
        guide = world().FindByName("GuideText")->GetComponent<TutorialTextOnceScript>();
        group = guide->GetComponent<UiGroup>();
        ASSERT_TRUE(guide && group);
    }
    const std::string& Label() const { return guide->textDisplay->GetText(); }
    int Voiced(const char* clip) { return world().Service<AudioService>().recorder().Count(AudioEventKind::Start, clip); }
    // Steps until the label reads `text`, at most `frames` frames; false if it never does.
    bool StepUntilLabel(const std::string& text, int frames = 1000) {
        // Takes no step when the label already matches and otherwise stops in the very frame it
        // first does, so the frame counts that follow start from there.
        for (int i = 0; i < frames && Label() != text; ++i) Step();
        return Label() == text;
    }

    TutorialTextOnceScript* guide = nullptr;
    UiGroup* group = nullptr;
    TypedTexts typed;
};

TEST_F(OnceScriptTest, StartsOnRealTimeDuringAPauseAndTypesOnWhenTheGameResumes) {
    Load({"Walk!"}, 2);
    Step();  // the session's first frame sets the time scale to 1
    world().SetTimeScale(0);
    EXPECT_EQ(group->alpha(), 0);
    // The wait began in the first frame, so 2 s are over 128 frames later; this stops one frame
    // short and the next Step shows the panel, the first letter and the voice line together.
    Step(127);
    EXPECT_EQ(Label(), "") << "just before 2 real seconds";
    EXPECT_EQ(group->alpha(), 0);
    EXPECT_EQ(Voiced("Voice0"), 0);
    Step();
    EXPECT_EQ(group->alpha(), 1);
    EXPECT_EQ(Label(), "W");
    EXPECT_EQ(Voiced("Voice0"), 1);
    Step(5 * 64);
    EXPECT_EQ(Label(), "W") << "the typing waits for the game";
    world().SetTimeScale(1);
    // Four letters are left at 4 frames each, because 0.05 s is 3.2 frames rounded up; 16 frames
    // are enough and the limit of 64 is generous.
    EXPECT_TRUE(StepUntilLabel("Walk!", 64));
    EXPECT_EQ(Voiced("Voice0"), 1);
    EXPECT_EQ(typed.lines, (std::vector<std::string>{"GuideText: Walk!"}));
}

TEST_F(OnceScriptTest, TheNextTextWaitsForStartTextQueueAfterTheLabelIsCleared) {
    Load({"ab", "cd", "ef"}, 1);
    // One frame to begin the wait and 64 for the one-second delay.
    Step(65);
    ASSERT_EQ(Label(), "a");
    EXPECT_EQ(Voiced("Voice0"), 1);
    ASSERT_TRUE(StepUntilLabel("ab"));
    // Its pause (four frames) and then the one-second wait to the next text.
    Step(4 + 64);
    EXPECT_EQ(guide->currentTextIndex, 1);
    EXPECT_EQ(Label(), "ab") << "shown while the clearing wait runs";
    EXPECT_EQ(group->alpha(), 1);
    Step(64);
    EXPECT_EQ(Label(), "");
    // Not active means that a call to StartTextQueue can start the next text at once, without the
    // delay at the beginning.
    EXPECT_FALSE(guide->isTextActive);
    Step(3 * 64);
    EXPECT_EQ(Label(), "") << "nothing starts the next text by itself";
    EXPECT_EQ(Voiced("Voice1"), 0);

    // The index has stood at 1 since the wait to the next text ended, so the call only has to show
    // that text and play its voice line.
    guide->StartTextQueue();
    EXPECT_EQ(Label(), "c");
    EXPECT_EQ(Voiced("Voice1"), 1);
    EXPECT_TRUE(StepUntilLabel("cd"));
    EXPECT_EQ(typed.lines, (std::vector<std::string>{"GuideText: ab", "GuideText: cd"}));
}

TEST_F(OnceScriptTest, ARequestWhileTheLastTextWaitsToClearFollowsTheClearing) {
    Load({"ab", "cd"}, 1);
    StepSeconds(1);
    ASSERT_TRUE(StepUntilLabel("ab"));
    guide->StartTextQueue();  // during the typing's last pause: ignored
    Step(4 + 64);
    ASSERT_EQ(guide->currentTextIndex, 1);
    ASSERT_EQ(Label(), "ab");
    guide->StartTextQueue();  // the clearing wait runs
    EXPECT_EQ(Label(), "ab");
    // With the frame after it this makes the 64 frames of the clearing wait. The request is
    // remembered and does not shorten the wait, so the old text keeps its full time.
    Step(63);
    EXPECT_EQ(Voiced("Voice1"), 0);
    Step();
    EXPECT_EQ(Label(), "c") << "cleared and typed in the same frame";
    EXPECT_EQ(Voiced("Voice1"), 1);
    EXPECT_TRUE(StepUntilLabel("cd"));
}

TEST_F(OnceScriptTest, ASkipDuringTheClearingWaitRestartsThatWait) {
    const std::string long_ = "0123456789";
    Load({"ab", "cd", long_}, 1, 0.25f);
    StepSeconds(1);
    ASSERT_TRUE(StepUntilLabel("ab"));
    // The pause of 0.25 s and the wait of 1 s end at 1.25 s, so the clearing wait is 0.25 s old
    // here and 0.75 s old when the skip comes.
    StepSeconds(1.5);  // its pause and the next-text wait: the clearing wait runs
    ASSERT_EQ(guide->currentTextIndex, 1);
    ASSERT_EQ(Label(), "ab");
    StepSeconds(0.5);
    guide->MoveToNextText();  // skips "cd" without its being shown
    guide->StartTextQueue();
    ASSERT_EQ(guide->currentTextIndex, 2);
    StepSeconds(1);
    ASSERT_EQ(Label(), "0") << "one clearing, a second after the skip, then the asked text";
    // The text takes longer to type than the clearing wait lasts. If the old and the new wait both
    // ran, one would start the text and the other would empty the label in the middle of it.
    for (int frame = 0; frame < 10 * 16 && Label() != long_; ++frame) {
        Step();
        ASSERT_FALSE(Label().empty()) << "emptied mid-typing at frame " << frame;
    }
    EXPECT_EQ(Label(), long_);
}

TEST_F(OnceScriptTest, ASkipIntoAClearedPanelTypesThatTextWhole) {
    const std::string long_ = "0123456789";  // 10 steps of 0.25 s: longer than the clearing wait
    Load({"ab", "cd", long_}, 1, 0.25f);
    StepSeconds(1);
    ASSERT_TRUE(StepUntilLabel("ab"));
    // The waits end after 0.25 + 1 + 1 = 2.25 s, so the label is empty and nothing is left to wait
    // for. That is why the skip below starts its text in the call, unlike a skip while the old
    // text is still shown.
    StepSeconds(2.5);  // pause, next-text wait, clearing wait
    ASSERT_EQ(Label(), "");
    ASSERT_EQ(guide->currentTextIndex, 1);

    guide->MoveToNextText();
    EXPECT_EQ(guide->currentTextIndex, 2);
    EXPECT_EQ(Label(), "0") << "starts at once";
    EXPECT_EQ(Voiced("Voice2"), 1);
    for (int frame = 0; frame < 10 * 16 && Label() != long_; ++frame) {
        Step();
        ASSERT_FALSE(Label().empty()) << "emptied mid-typing at frame " << frame;
        ASSERT_TRUE(guide->isTextActive);
    }
    EXPECT_EQ(Label(), long_);
    EXPECT_EQ(typed.lines.back(), "GuideText: " + long_);
    // The last letter's step of 0.25 s and the wait of 1 s end the panel after 1.25 s; no clearing
    // wait follows the last text.
    StepSeconds(1.5);
    EXPECT_FALSE(guide->entity().activeSelf()) << "the last text ends the panel";
}

TEST_F(OnceScriptTest, AVoiceLineWithNoMusicPlayingIsLostButTheTextTypes) {
    Load({"hi"}, 0.5f);
    // Voice lines depend on the playing music. The line is dropped and not kept for later, while
    // the typing does not depend on it.
    world().FindByName("Prep")->GetComponent<AudioSource>()->Stop();
    StepSeconds(1);
    EXPECT_EQ(Label(), "hi");
    EXPECT_EQ(Voiced("Voice0"), 0);
}

// ---- RandomTextDisplay ----

TEST(RandomTextDisplayTest, DrawsEachMessageAboutEquallyOften) {
    SceneFixture f;
    // A fixed seed makes the draws the same in each run, so the statistical check cannot fail by
    // chance now and then.
    Random::Seed(17);
    Entity* root = f.LoadSceneJson(R"({"entities": [{"name": "Tip", "components": [{"type": "UiText", "text": "x"},
        {"type": "RandomTextDisplay", "textMesh": "#self/UiText", "messages": ["one", "two", "three"]}]}]})");
    ASSERT_NE(root, nullptr);
    auto* tip = root->GetComponent<RandomTextDisplay>();
    const UiText* label = root->GetComponent<UiText>();
    EXPECT_NE(label->GetText(), "x") << "a message on creation";

    constexpr int kDraws = 3000;
    std::map<std::string, int> counts;
    for (int i = 0; i < kDraws; ++i) {
        tip->ShowRandomMessage();
        ++counts[label->GetText()];
    }
    // Has to stop the test here: a message that was never drawn has no entry, and its share would
    // be missing from the sum below.
    ASSERT_EQ(counts.size(), 3u);
    // Chi-square with two degrees of freedom; 13.8 is exceeded by chance once in a thousand.
    double chi = 0;
    // Each message is expected 1000 times. Counts of 1040, 980 and 980 would give (1600 + 400 +
    // 400) / 1000 = 2.4, well within the limit.
    for (const auto& [text, n] : counts) chi += std::pow(n - kDraws / 3.0, 2) / (kDraws / 3.0);
    EXPECT_LT(chi, 13.8);
}

TEST(RandomTextDisplayTest, WithoutMessagesOrLabelTheLabelStaysAndACallWarns) {
    SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [
        {"name": "Empty", "components": [{"type": "UiText", "text": "authored"},
          {"type": "RandomTextDisplay", "textMesh": "#self/UiText"}]},
        {"name": "Unlabelled", "components": [{"type": "RandomTextDisplay", "messages": ["a"]}]}]})");
    ASSERT_NE(root, nullptr);
    // Creation already tries to show a message, but a missing part is passed over silently then;
    // only an explicit call warns.
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0) << "creation only skips";
    for (const char* name : {"Empty", "Unlabelled"}) {
        f.world().FindByName(name)->GetComponent<RandomTextDisplay>()->ShowRandomMessage();
        // The warning names the object, so a designer can find the panel that lacks its messages
        // or label. One warning for each of the two calls makes the total of 2.
        EXPECT_TRUE(f.log().Contains(name)) << name;
    }
    EXPECT_EQ(root->GetComponent<UiText>()->GetText(), "authored");
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 2);
}

}  // namespace
}  // namespace barnhold::test
