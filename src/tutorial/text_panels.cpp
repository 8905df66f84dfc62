/*
 * Types queued texts onto a label step by step, and puts random messages on labels. The shared
 * routine DisplayText shows a growing copy of the text, announces it when whole, waits and calls
 * the virtual MoveToNextText. That call advances `currentTextIndex` and decides what follows:
 * TextManager starts the next text itself, while TutorialTextOnceScript clears the label later and
 * waits to be asked. `isTextActive` keeps two typing routines off one label and has to be false
 * before the next text can start.
 */
#include "tutorial/text_panels.h"

#include "audio/music.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/utf8.h"
#include "session/game.h"

#include <utility>

namespace barnhold {

using namespace bh;

// Static, so one subscription hears both kinds of panel; the name passed along tells them apart.
Event<const std::string&, const std::string&> TypewriterPanel::OnTextTyped;

void TypewriterPanel::SetLabel(std::string text) {
    if (UiText* label = textDisplay.Get()) label->SetText(std::move(text));
}

void TypewriterPanel::OnFrame() {
    // finished() is also true for an empty queue (0 >= 0), so without the first test a panel
    // authored without texts would switch itself off.
    if (!textQueue.empty() && finished()) entity().SetActive(false);
}

// The text is taken by value because the routine lives on across its waits, when a reference into
// `textQueue` might no longer hold.
Routine TypewriterPanel::DisplayText(std::string text) {
    isTextActive = true;
    SetLabel({});
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        char32_t codePoint;
        // Only the length is used. A one-byte letter followed by a two-byte one moves `at` from 0
        // to 1 to 3, so no step cuts a letter in half.
        const size_t length = Utf8Decode(text, at, codePoint);
        shown.append(text, at, length);
        at += length;
        SetLabel(shown);
        // Raised before the wait, together with the last letter. An empty text never enters the
        // loop, which is why the event is raised again below for that case.
        if (at == text.size()) OnTextTyped.Raise(name(), text);
        co_await WaitSeconds{textDisplaySpeed};
    }
    if (text.empty()) OnTextTyped.Raise(name(), text);
    co_await WaitSeconds{timeToNextText};
    // Must stay the last statement: MoveToNextText stops `displayRoutine`, which is this very
    // routine.
    MoveToNextText();
}

// ---- TextManager ----

void TextManager::OnFirstFrame() {
    if (!textQueue.empty()) StartTextQueue();
}

void TextManager::StartTextQueue() {
    // The finished() test also guards the index used below, including the case of an empty queue.
    if (isTextActive || finished()) return;
    displayRoutine = StartRoutine(DisplayText(textQueue[static_cast<size_t>(currentTextIndex)]));
}

void TextManager::MoveToNextText() {
    if (finished()) return;
    // Needed when a skip comes from outside in the middle of a text: the old routine would
    // otherwise go on writing to the label and advance the index a second time.
    displayRoutine.Stop();
    ++currentTextIndex;
    if (!finished()) {
        SetLabel({});
        // Cleared before the call below, which returns at once while this is true.
        isTextActive = false;
        StartTextQueue();
        return;
    }
    // With 3 texts, the calls bring the index to 1, 2 and 3, and only the third gets here. The
    // events run before the entity goes off, as that ends the panel's routines.
    for (const WiredEvent& e : EventsBetweenWaves) e.Invoke();
    entity().SetActive(false);
}

// ---- TutorialTextOnceScript ----

void TutorialTextOnceScript::SetVisible(bool visible) {
    // Hides by alpha because switching the entity off would end the routine that counts the start
    // delay.
    if (UiGroup* group = GetComponent<UiGroup>()) group->SetAlpha(visible ? 1.0f : 0.0f);
}

void TutorialTextOnceScript::OnFirstFrame() {
    if (!GetComponent<UiGroup>())
        Log::Warning("TutorialTextOnceScript on \"{}\": no UiGroup; the panel cannot hide before its first text", name());
    SetVisible(false);
    startRoutine_ = StartRoutine(StartAfterDelay());
}

Routine TutorialTextOnceScript::StartAfterDelay() {
    co_await WaitRealSeconds{DelayStart};
    StartTextQueue();
}

Routine TutorialTextOnceScript::ClearAfterDelay() {
    co_await WaitRealSeconds{DelayStart};
    SetLabel({});
    // Stays true from the start of typing up to here, which is how StartTextQueue knows to note a
    // request instead of starting over the old text.
    isTextActive = false;
    if (std::exchange(startAsked_, false)) StartTextQueue();
}

void TutorialTextOnceScript::PlayVoice(int index) {
    // Clips pair with texts by index. A shorter list or an empty entry leaves that text without a
    // voice.
    if (index >= static_cast<int>(AudioClips.size()) || !AudioClips[static_cast<size_t>(index)]) return;
    const Game* game = Game::Instance();
    BackgroundMusic* music = game ? game->backgroundMusicManager.Get() : nullptr;
    if (!music) {
        Log::Warning("TutorialTextOnceScript on \"{}\": no level music player for the voice line \"{}\"", name(),
                     ClipName(AudioClips[static_cast<size_t>(index)].get()));
        return;
    }
    music->PlayOneShot(AudioClips[static_cast<size_t>(index)]);
}

void TutorialTextOnceScript::StartTextQueue() {
    if (finished()) return;
    if (isTextActive) {
        // Asked for the next text while the last one still waits to be cleared: it follows
        // the clearing instead of being lost.
        if (clearRoutine_.IsRunning()) startAsked_ = true;
        return;
    }
    // Whatever waited to start or to clear the panel would now cut this text short.
    startRoutine_.Stop();
    // When ClearAfterDelay makes this call, it stops itself here; the call is its last statement,
    // so nothing is left undone.
    clearRoutine_.Stop();
    startAsked_ = false;
    SetVisible(true);
    // Copied first, so the clip belongs to the text just started even if the index moves
    // meanwhile.
    const int index = currentTextIndex;
    displayRoutine = StartRoutine(DisplayText(textQueue[static_cast<size_t>(index)]));
    PlayVoice(index);
}

void TutorialTextOnceScript::MoveToNextText() {
    if (finished()) return;
    displayRoutine.Stop();
    ++currentTextIndex;
    if (finished()) {
        // The last text gets no clearing wait; the panel goes off with it still on the label.
        entity().SetActive(false);
        return;
    }
    clearRoutine_.Stop();  // one clearing at a time: a second would empty the next text
    clearRoutine_ = StartRoutine(ClearAfterDelay());
    // A skip into an already cleared panel starts the new text at once.
    if (!isTextActive) StartTextQueue();
}

// ---- RandomTextDisplay ----

void RandomTextDisplay::OnCreate() {
    if (!messages.empty() && textMesh) ShowRandomMessage();
}

void RandomTextDisplay::ShowRandomMessage() {
    UiText* label = textMesh.Get();
    if (messages.empty() || !label) {
        Log::Warning("RandomTextDisplay on \"{}\": {}; the label keeps its text", name(),
                     messages.empty() ? "no messages" : "no label");
        return;
    }
    // The upper end has to be exclusive: 3 messages allow 0, 1 and 2. An empty list has no valid
    // index and returned above.
    label->SetText(messages[static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(messages.size())))]);
}

// ---- Registration ----

namespace {
// Turns a pointer to a TypewriterPanel member into one of the derived panel P, which C++ allows
// because P contains that base. P is named at the call and M is deduced.
template <class P, class M>
M P::*Shared(M TypewriterPanel::*member) {
    return static_cast<M P::*>(member);
}
}  // namespace

BH_REGISTER_COMPONENT(TextManager, "TextManager") {
    r.Field("textDisplay", Shared<TextManager>(&TypewriterPanel::textDisplay));
    r.Field("textDisplaySpeed", Shared<TextManager>(&TypewriterPanel::textDisplaySpeed));
    r.Field("timeToNextText", Shared<TextManager>(&TypewriterPanel::timeToNextText));
    r.Field("EventsBetweenWaves", &TextManager::EventsBetweenWaves);
    r.Field("textQueue", Shared<TextManager>(&TypewriterPanel::textQueue));
    // A scene can set this to begin later in the queue: 2 with four texts types the last two.
    r.Field("currentTextIndex", Shared<TextManager>(&TypewriterPanel::currentTextIndex));
    r.Field("isTextActive", Shared<TextManager>(&TypewriterPanel::isTextActive));
    r.Op("StartTextQueue", &TextManager::StartTextQueue);
    r.Op("MoveToNextText", &TextManager::MoveToNextText);
}

BH_REGISTER_COMPONENT(TutorialTextOnceScript, "TutorialTextOnceScript") {
    r.Field("DelayStart", &TutorialTextOnceScript::DelayStart);
    r.Field("AudioClips", &TutorialTextOnceScript::AudioClips);
    r.Field("textDisplay", Shared<TutorialTextOnceScript>(&TypewriterPanel::textDisplay));
    r.Field("textDisplaySpeed", Shared<TutorialTextOnceScript>(&TypewriterPanel::textDisplaySpeed));
    r.Field("timeToNextText", Shared<TutorialTextOnceScript>(&TypewriterPanel::timeToNextText));
    r.Field("textQueue", Shared<TutorialTextOnceScript>(&TypewriterPanel::textQueue));
    r.Field("isTextActive", Shared<TutorialTextOnceScript>(&TypewriterPanel::isTextActive));
    r.Field("currentTextIndex", Shared<TutorialTextOnceScript>(&TypewriterPanel::currentTextIndex));
    r.Op("StartTextQueue", &TutorialTextOnceScript::StartTextQueue);
    r.Op("MoveToNextText", &TutorialTextOnceScript::MoveToNextText);
}

BH_REGISTER_COMPONENT(RandomTextDisplay, "RandomTextDisplay") {
    r.Field("textMesh", &RandomTextDisplay::textMesh);
    r.Field("messages", &RandomTextDisplay::messages);
    // Each call draws afresh, so the same message can come up twice in a row.
    r.Op("ShowRandomMessage", &RandomTextDisplay::ShowRandomMessage);
}

}  // namespace barnhold
