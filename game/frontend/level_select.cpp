/*
 * Runs a card picker in which one index, c, decides both the visible card and the scene to open.
 * Start() wires the buttons, fills the progress labels from the mission number and preselects the
 * second card once it is unlocked. Arrow buttons and keys then go through BtnLR, which swaps the
 * visible card and dot. BtnStart stores the choice in GameData::CLevel before it loads a scene.
 */
#include "game/frontend/level_select.h"

#include <algorithm>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/tween.h"
#include "engine/ui/widgets.h"
#include "game/core/game_data.h"
#include "game/frontend/scene_loader.h"

namespace game {

WT_REGISTER(LevelSelect, wt::Behaviour) {
    t.Field("btnBack", &LevelSelect::btnBack);
    t.Field("btnL", &LevelSelect::btnL);
    t.Field("btnR", &LevelSelect::btnR);
    t.Field("btnStart", &LevelSelect::btnStart);
    t.Field("btnLock", &LevelSelect::btnLock);
    t.Field("clickSound", &LevelSelect::clickSound);
    t.Field("swipeSound", &LevelSelect::swipeSound);
    t.Field("levelDots", &LevelSelect::levelDots);
    t.Field("levelTitles", &LevelSelect::levelTitles);
    t.Op("BtnL", &LevelSelect::BtnL);
    t.Op("BtnR", &LevelSelect::BtnR);
    t.Op("BtnBack", &LevelSelect::BtnBack);
    t.Op("BtnStart", &LevelSelect::BtnStart);
}

namespace {

constexpr int kMissionsPerLevel = 10;

// The clamp lets callers pass plain mission arithmetic: at mission 14 the first card gets 13 and
// shows "10 / 10", the second gets 14 - 11 and shows "3 / 10".
std::string Progress(int done) {
    return std::to_string(std::clamp(done, 0, kMissionsPerLevel)) + " / " + std::to_string(kMissionsPerLevel);
}

void SetProgress(const wt::Ref<wt::GameObject>& card, int done) {
    if (!card) return;
    wt::Transform* t = card->transform()->Find("LabelP");
    if (!t) return;
    if (auto* l = t->gameObject()->GetComponent<wt::UILabel>()) l->text = Progress(done);
}

void Hide(const wt::Ref<wt::GameObject>& g) {
    if (g) g->SetActive(false);
}

}  // namespace

void LevelSelect::Play(const wt::AssetRef& clip) {
    if (clip.empty()) return;
    if (auto* src = gameObject()->GetComponent<wt::AudioSource>()) src->PlayOneShot(clip);
}

void LevelSelect::Start() {
    // Gives a button two click handlers, its action and a sound. A null button is skipped, so a
    // scene may leave it out.
    auto wire = [this](const wt::Ref<wt::UIButton>& b, const char* name, void (LevelSelect::*op)(), bool swipe) {
        if (!b) return;
        b->AddClick(name, this, op);
        b->AddClick(swipe ? "SwipeSound" : "ClickSound", [this, swipe] { Play(swipe ? swipeSound : clickSound); }, this);
    };
    wire(btnBack, "BtnBack", &LevelSelect::BtnBack, false);
    wire(btnStart, "BtnStart", &LevelSelect::BtnStart, false);
    wire(btnL, "BtnLR", &LevelSelect::BtnL, true);
    wire(btnR, "BtnLR", &LevelSelect::BtnR, true);

    cMission = GameData::CMission();
    if (!levelTitles.empty()) SetProgress(levelTitles[0], cMission - 1);
    if (levelTitles.size() > 1) SetProgress(levelTitles[1], 0);
    if (Unlocked()) {
        c = 1;
        if (btnLock) btnLock->gameObject()->SetActive(false);
        if (levelTitles.size() > 1 && levelTitles[1]) {
            if (auto* s = levelTitles[1]->GetComponent<wt::UISprite>()) s->color = wt::Color::White();
            SetProgress(levelTitles[1], cMission - 11);
        }
    }
    // A step of zero keeps c and only refreshes what is shown, so it has to come after c is chosen
    // above.
    BtnLR(0);
}

void LevelSelect::BtnLR(int a) {
    for (const auto& g : levelTitles) Hide(g);
    for (const auto& g : levelDots) Hide(g);
    const int n = static_cast<int>(levelTitles.size());
    c += a;
    // Wraps at both ends: with two cards, +1 from 1 gives 2 and returns to 0, while -1 from 0 goes
    // to 1.
    if (n > 0) {
        if (c < 0) c = n - 1;
        if (c >= n) c = 0;
    }
    if (c < n) ActivateEffect(levelTitles[static_cast<size_t>(c)].get());
    if (c < static_cast<int>(levelDots.size())) ActivateEffect(levelDots[static_cast<size_t>(c)].get());
    if (Unlocked()) return;
    if (c <= 0) {
        if (btnLock) btnLock->gameObject()->SetActive(false);
        if (btnStart) ActivateEffect(btnStart->gameObject());
    } else {
        if (btnLock) ActivateEffect(btnLock->gameObject());
        if (btnStart) btnStart->gameObject()->SetActive(false);
    }
}

void LevelSelect::ActivateEffect(wt::GameObject* go) {
    if (!go) return;
    auto* sprite = go->GetComponent<wt::UISprite>();
    // The alpha drops before activation so the object does not first appear at its old strength.
    // The tween uses unscaled time, so a time scale of zero does not stall the fade.
    if (sprite) sprite->SetAlpha(0.75f);
    go->SetActive(true);
    if (sprite) wt::tween::Alpha(sprite, 1.0f, 0.25f).SetUnscaled();
    if (auto* b = go->GetComponent<wt::UIButton>()) {
        b->normalColor = wt::Color::White();
        b->ApplyTint();
    }
}

void LevelSelect::BtnBack() { SceneLoader::LoadLevel("S2"); }

void LevelSelect::BtnStart() {
    // The start button is hidden on a locked level; a key press there does nothing either.
    if (c == 1 && !Unlocked()) return;
    GameData::CLevel = c;
    if (c == 1) {
        // The first mission of a city, 11 here and 1 below, goes through a comic; other mission
        // numbers load the scene directly.
        if (cMission != 11) {
            SceneLoader::LoadLevel("S7");
        } else {
            SceneLoader::comixLevelGarage = false;
            SceneLoader::LoadComixLevel(2);
        }
    } else {
        if (cMission != 1) {
            SceneLoader::LoadLevel("S5");
        } else {
            SceneLoader::comixLevelGarage = false;
            SceneLoader::LoadComixLevel(0);
        }
    }
}

void LevelSelect::Update() {
    // Desktop keys: arrows between the cities, Return starts, Escape goes back.
    if (wt::Input::GetKeyDown("Left")) {
        // The arrow keys call BtnLR directly, bypassing the buttons' click handlers, so the swipe
        // sound has to be played here.
        Play(swipeSound);
        BtnLR(-1);
    } else if (wt::Input::GetKeyDown("Right")) {
        Play(swipeSound);
        BtnLR(+1);
    } else if (wt::Input::GetKeyDown("Return") && btnStart && btnStart->gameObject()->activeInHierarchy()) {
        // Going through Click() reuses the handlers wired in Start(), sound included.
        btnStart->Click();
    } else if (wt::Input::GetKeyDown("Escape") && btnBack) {
        btnBack->Click();
    }
}

}  // namespace game
