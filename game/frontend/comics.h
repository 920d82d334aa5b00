// The comic scene: ComicViewer pages through one comic (its page images, a text layer per
// page, its music) and then loads the scene that follows it; ComicText lays out the speech
// bubbles, caption boxes and effect words of a page in the current language; ComicBubble is
// the bubble and box art ("CSprite1", "CSprite2") drawn to the size of its text; DotsLabel is a
// label that fades in, grows three dots and fades out.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/widgets.h"

namespace wt {
class UIButton;
class UILabel;
class UITexture;
}  // namespace wt

namespace game {

// Where a ComicText points: a bubble with its tail on the left or right, a plain caption box,
// or an effect word in yellow or black.
enum class RSide : int { Left = 0, Right = 1, None = 2, EffectY = 3, EffectB = 4 };

}  // namespace game

WT_ENUM(game::RSide, "Left", "Right", "None", "EffectY", "EffectB")

namespace game {

enum class BubbleStyle : int { Speech, Caption };

}  // namespace game

WT_ENUM(game::BubbleStyle, "Speech", "Caption")

namespace game {

// Resources the comic texts are made of.
inline constexpr const char* kComixEffectFont = "ComixEffectFont";
inline constexpr const char* kBubbleResource = "CSprite1";
inline constexpr const char* kCaptionResource = "CSprite2";

// One comic: its text layers (child i of the panel is page i), music, pages, next scene.
struct Comix {
    WT_RECORD(Comix)
    wt::Ref<wt::GameObject> comixPagesPanel;
    wt::AssetRef comixMusicClip{"clip", ""};
    std::vector<wt::AssetRef> comixPagesList;  // "asset:comicpage/C_P"
    std::string levelLoad;
};

class ComicViewer : public wt::Behaviour {
    WT_COMPONENT(ComicViewer)
public:
    wt::Ref<wt::UIButton> btnL, btnR;  // previous, next page
    wt::Ref<wt::UIButton> btnStart;    // on after the last page
    wt::Ref<wt::UIButton> btnSkip;
    wt::Ref<wt::UITexture> comixSprite;
    std::vector<Comix> comixList;
    // The page and its text layers, fitted above the button bar at any screen shape.
    wt::Ref<wt::Transform> pageFrame;
    float controlsHeight = 84;
    wt::Ref<wt::UILabel> pageLabel;  // "2 / 4"; optional

    void OnEnable() override;
    void Start() override;
    void Update() override;

    void BtnL() { BtnLR(-1); }
    void BtnR() { BtnLR(+1); }
    void BtnLR(int a);
    void ShowPage(int a);
    void BtnLoadLevel();
    void SetMusic();
    // Opens comic n from its first page, as if the scene had been loaded for it (the message
    // "ShowComix": automation and the debug tools page through every comic this way).
    void ShowComix(int n);

    int page() const { return c; }
    int comic() const { return comixLevel; }
    int pageCount() const { return static_cast<int>(comixPages.size()); }
    std::string Check() const;

private:
    void FitPage();
    int PagePixels() const;
    void Open(int n);

    std::vector<wt::AssetRef> comixPages;
    wt::Ref<wt::GameObject> cComixPanel;
    std::vector<wt::Ref<wt::GameObject>> pTextList;
    int c = 0;
    int comixLevel = 0;
    bool leaving_ = false;
    int prefetched_ = 0;
    float openedAt_ = 0;  // real time the comic opened
};

class ComicText : public wt::Behaviour {
    WT_COMPONENT(ComicText)
public:
    RSide rSide = RSide::Left;
    int cId = 0;
    int lineCount = 1;
    int overflowWidthNone = 500;
    bool f = false;     // raise the bubble to depth 18
    bool r180 = false;  // bubble upside down, tail at the top

    // Screen width / height, computed once per run; and the effect words' font.
    static inline wt::StaticField<float> r{0.0f};
    static inline wt::StaticField<wt::AssetRef> comixEffectFont;

    void Start() override;
    const std::string& text() const { return t1; }

    // Wrap widths of the text boxes, from the length of their text in characters.
    static int NoneWidth(int characters, int lineCount, int overflowWidthNone);
    static int BubbleWidth(int characters, bool r180);

private:
    void BubbleLayout();
    void EffectLayout();
    static void MeasureScreen();
    std::string t1;
};

// The art of a bubble or caption box, drawn to the size of the label it is anchored to.
// A speech bubble's tail reaches `tip` (local units from the rectangle's centre).
class ComicBubble : public wt::UIWidget {
    WT_COMPONENT(ComicBubble)
public:
    BubbleStyle style = BubbleStyle::Speech;
    wt::Vec2 tip{0, 0};
    ComicBubble() { raycastTarget = false; }
    void Draw(wt::UIDrawContext& ctx, const wt::UINode& node) override;

private:
    std::shared_ptr<wt::Texture> image_;
    int imgW_ = -1, imgH_ = -1;
    wt::Vec2 imgTip_{1e9f, 1e9f}, origin_{};
};

// A texture widget showing one of the game's drawn pictures: "card0", "card1", "padlock" or a
// comic page "C_P".
class ComicPicture : public wt::Behaviour {
    WT_COMPONENT(ComicPicture)
public:
    std::string picture;
    void Start() override;
};

class DotsLabel : public wt::Behaviour {
    WT_COMPONENT(DotsLabel)
public:
    wt::Ref<wt::UILabel> label;
    void OnEnable() override;
    wt::Routine Dots();
};

}  // namespace game
