// Panels, hit-testing and buttons driven by the mouse and by touches.
#include "engine/core/log.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace wt;
using wt::uitest::UiTest;

namespace {

using Calls = std::vector<std::string>;

// Shared by Pinger and the test that wires it to a button. It outlives a single test, so that test
// clears it before counting.
std::vector<std::string> g_pings;

// Stands in for a game component that a button handler can name by target and operation instead of
// by a lambda. Ping leaves a trace in g_pings, so a test can count calls without holding state in
// the component.
class Pinger : public Behaviour {
    WT_COMPONENT(Pinger)
public:
    void Ping() { g_pings.push_back("ping"); }
};
// The string given here is the name a declared handler looks up. An entry in onClick that names
// something else finds no operation and ends in a log message.
WT_REGISTER(Pinger, Behaviour) { t.Op("Ping", &Pinger::Ping); }

TEST_F(UiTest, PanelAlphaMultipliesDownTheTree) {
    GameObject* outer = Child("Outer");
    auto* p1 = outer->AddComponent<UIPanel>();
    p1->alpha = 0.5f;
    GameObject* inner = Child("Inner", outer);
    inner->AddComponent<UIPanel>()->alpha = 0.5f;
    auto* s = Widget<UISprite>("S", {0, 0}, {10, 10}, inner);
    s->color = {1, 0, 0, 0.8f};
    auto* l = Widget<UILabel>("L", {0, 50}, {0, 0}, inner);
    l->text = "Hi";

    // This multiplies the alphas of the panels alone, 0.5 * 0.5 = 0.25. The sprite's own 0.8 is
    // not part of it.
    EXPECT_FLOAT_EQ(UIPanel::EffectiveAlpha(s->gameObject()), 0.25f);
    auto items = Draw();
    ASSERT_EQ(items.size(), 2u);
    // The sprite's 0.8 times the panels' 0.25 gives 0.2. Panels scale alpha alone, so red stays at
    // 1 in the next check.
    EXPECT_NEAR(items[0].color.a, 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(items[0].color.r, 1);
    EXPECT_EQ(items[1].kind, OverlayItem::Kind::Text);
    EXPECT_NEAR(items[1].color.a, 0.25f, 1e-6f);

    p1->alpha = 0;
    // At zero alpha the widgets leave the draw list altogether; they are not emitted as
    // transparent quads.
    EXPECT_TRUE(Draw().empty());
    // A disabled panel no longer applies.
    p1->SetEnabled(false);
    // With the outer panel out of the product, the inner panel's 0.5 is what remains.
    EXPECT_FLOAT_EQ(UIPanel::EffectiveAlpha(s->gameObject()), 0.5f);
    EXPECT_EQ(Draw().size(), 2u);
}

TEST_F(UiTest, HitTestPicksTheHighestDepthThenTheLaterSibling) {
    // Equal depths fall back to tree order, so {3, 3} goes to B, which is created second. The last
    // row checks that negative depths compare as signed numbers: -2 is above -3.
    struct Case {
        int depthA, depthB;
        const char* winner;
    } cases[] = {{5, 1, "A"}, {1, 5, "B"}, {3, 3, "B"}, {-2, -3, "A"}};
    for (const Case& c : cases) {
        Calls log;
        // A covers x from -50 to 50 and B from -20 to 80, so x = 40 lies in both and x = -40 lies
        // in A alone.
        UIButton* a = Button("A", {0, 0}, {100, 100}, &log);
        UIButton* b = Button("B", {30, 0}, {100, 100}, &log);
        a->GetComponent<UISprite>()->depth = c.depthA;
        b->GetComponent<UISprite>()->depth = c.depthB;
        ClickAt({40, 0});  // where both overlap
        EXPECT_EQ(log, Calls{c.winner}) << c.depthA << " vs " << c.depthB;
        log.clear();
        ClickAt({-40, 0});  // only A there
        EXPECT_EQ(log, Calls{"A"});
        // These buttons write to this pass's log and sit where the next pair will go, so they have
        // to be gone before the loop goes round.
        engine.Destroy(a->gameObject());
        engine.Destroy(b->gameObject());
        engine.Step();
    }
}

TEST_F(UiTest, PanelDepthLiftsEverythingUnderIt) {
    Calls log;
    // The popup comes first in the tree, so only its panel's depth puts it on top.
    GameObject* popup = Child("Popup");
    popup->AddComponent<UIPanel>()->depth = 100;
    Button("Ok", {0, 0}, {50, 50}, &log, popup);
    // The depth of 10 would put Hud above Ok if sprite depths alone were compared. The panel's 100
    // has to count for the button under it.
    Button("Hud", {0, 0}, {100, 100}, &log)->GetComponent<UISprite>()->depth = 10;
    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"Ok"});
    auto items = Draw();
    ASSERT_EQ(items.size(), 2u);
    // The draw list runs from back to front, so its last item is the topmost one. The width of 50
    // tells Ok from the 100-unit Hud.
    EXPECT_FLOAT_EQ(items.back().rect.width, 50) << "the popup draws last";
}

TEST_F(UiTest, HiddenPanelsInactiveObjectsAndClippingLetPointersThrough) {
    Calls log;
    Button("Below", {0, 0}, {100, 100}, &log);
    GameObject* panel = Child("Panel");
    auto* p = panel->AddComponent<UIPanel>();
    UIButton* above = Button("Above", {0, 0}, {100, 100}, &log, panel);
    // Above now wins on depth, so a later click that reaches Below shows that Above was skipped,
    // not outranked.
    above->GetComponent<UISprite>()->depth = 5;

    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"Above"});
    log.clear();
    p->alpha = 0;
    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"Below"}) << "a panel at alpha 0 is not hit";
    log.clear();
    p->alpha = 1;
    // The panel is visible again here, so the inactive object is the one reason left for the click
    // to fall through.
    above->gameObject()->SetActive(false);
    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"Below"});
    log.clear();

    // A clipping panel limits hits to its own rectangle.
    above->gameObject()->SetActive(true);
    auto* clipRect = panel->AddComponent<UIRect>();
    // The clip area is 20 units wide around the centre, from -10 to 10 on both axes. The point
    // (30, 30) is inside Above's own 100-unit square but outside the clip, while (5, 5) is inside
    // both.
    clipRect->size = {20, 20};
    p->clipping = true;
    ClickAt({30, 30});
    EXPECT_EQ(log, Calls{"Below"});
    log.clear();
    ClickAt({5, 5});
    EXPECT_EQ(log, Calls{"Above"});
}

TEST_F(UiTest, DisabledButtonIgnoresClicksCoversWhatIsBelowAndLooksDisabled) {
    Calls log;
    Button("Below", {0, 0}, {100, 100}, &log);
    UIButton* b = Button("Btn", {0, 0}, {100, 100}, &log);
    b->SetIsEnabled(false);
    ClickAt({0, 0});
    // An empty log shows two things at once: Btn did not fire, and the click did not fall through
    // to Below.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(b->Click());
    // ui::Click finds the button by name and reports why nothing ran. Disabled means isEnabled is
    // off; a component that is switched off gives Inactive, as checked further down.
    EXPECT_EQ(ui::Click("Btn"), ui::ClickResult::Disabled);
    EXPECT_TRUE(log.empty());

    auto items = Draw();
    ASSERT_EQ(items.size(), 2u);
    // Btn is the later sibling at equal depth, so it draws second and is items[1].
    EXPECT_FLOAT_EQ(items[1].color.r, b->disabledColor.r);
    EXPECT_FLOAT_EQ(items[1].color.a, b->disabledColor.a);

    b->SetIsEnabled(true);
    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"Btn"});
    log.clear();
    b->SetEnabled(false);  // the component switched off: its sprite still covers the one below
    EXPECT_EQ(ui::Click("Btn"), ui::ClickResult::Inactive);
    ClickAt({0, 0});
    EXPECT_TRUE(log.empty());
    // The button component is still off. Taking its sprite out of hit-testing is what finally
    // opens the way to Below.
    b->GetComponent<UISprite>()->raycastTarget = false;
    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"Below"});
}

TEST_F(UiTest, HandlersRunInOrderOverTheListPresentWhenTheClickBegan) {
    Calls log;
    UIButton* b = Button("Btn", {0, 0}, {100, 100}, nullptr);
    b->AddClick("BtnOne", [&] { log.push_back("one"); });
    // This handler edits the list while it is being run. Removing BtnThree must not stop it in
    // this click, and BtnFour must wait for the next one.
    b->AddClick("BtnTwo", [&] {
        log.push_back("two");
        b->RemoveClick("BtnThree");
        b->AddClick("BtnFour", [&] { log.push_back("four"); });
    });
    b->AddClick("BtnThree", [&] { log.push_back("three"); });
    ClickAt({0, 0});
    EXPECT_EQ(log, (Calls{"one", "two", "three"}));
    log.clear();
    // The edits did reach the stored list; they were just not seen by the click in progress.
    EXPECT_EQ(b->clickNames(), (std::vector<std::string>{"BtnOne", "BtnTwo", "BtnFour"}));
    // BtnTwo goes first, since running it again would add a second BtnFour and spoil the count.
    b->RemoveClick("BtnTwo");
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(log, (Calls{"one", "four"}));

    // A handler whose owner is gone is skipped and dropped.
    log.clear();
    GameObject* owner = engine.CreateObject("Owner");
    auto* ownerComp = owner->AddComponent<UIRect>();
    // The last argument ties the handler to a component. Once that component is destroyed the
    // handler must not run, even though the button itself lives on.
    b->AddClick("BtnOwned", [&] { log.push_back("owned"); }, ownerComp);
    engine.Destroy(owner);
    engine.Step();
    b->Click();
    EXPECT_EQ(log, (Calls{"one", "four"}));
    // BtnOne and BtnFour are left; the owned entry no longer counts.
    EXPECT_EQ(b->clickCount(), 2u);
}

TEST_F(UiTest, ClickNeedsTheReleaseOverTheSameButton) {
    Calls log, events;
    UIButton* a = Button("A", {-100, 0}, {100, 100}, &log);
    Button("B", {100, 0}, {100, 100}, &log);
    // Press and release are logged apart from clicks, because a release away from the button still
    // has to raise onRelease without making a click.
    a->onPress.Add([&] { events.push_back("press"); });
    a->onRelease.Add([&] { events.push_back("release"); });
    MouseDown({-100, 0});
    EXPECT_TRUE(a->pressed());
    EXPECT_FLOAT_EQ(a->targetWidget()->tint.r, a->pressedColor.r);
    // The pointer is over B now, but the press belongs to A. A gets its release, A does not click
    // because the pointer left it, and B does not click because it was never pressed.
    MouseUp({100, 0});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(events, (Calls{"press", "release"}));
    // Press and release within one frame is still a click.
    input().SetMousePosition(Screen({-100, 0}));
    input().SetMouseButton(0, true);
    // The mouse button is up again before the engine steps, so looking at its state once per frame
    // would miss the click. The down and up changes themselves have to be seen.
    input().SetMouseButton(0, false);
    engine.Step();
    EXPECT_EQ(log, Calls{"A"});
}

TEST_F(UiTest, ChildWidgetsPassTheirHitToTheButtonAbove) {
    Calls log;
    UIButton* b = Button("Btn", {0, 0}, {200, 80}, &log);
    // The caption reaches past the button's own rectangle (which ends at x = 100).
    auto* caption = Widget<UILabel>("Caption", {150, 0}, {0, 0}, b->gameObject());
    caption->text = "Start";
    ClickAt({150, 0});
    EXPECT_TRUE(log.empty()) << "labels do not catch pointers by default";
    caption->raycastTarget = true;
    // The hit lands on the caption, outside the button's rectangle, and goes up the tree to the
    // nearest button. A child can therefore widen the area that clicks.
    ClickAt({150, 0});
    EXPECT_EQ(log, Calls{"Btn"});
    // A widget that catches pointers but sits on no button swallows the press.
    auto* cover = Widget<UISprite>("Cover", {0, 0}, {300, 300});
    cover->depth = 50;
    ClickAt({0, 0});
    // The size stays at 1: the cover took the press and, having no button above it, gave it to
    // nobody.
    EXPECT_EQ(log.size(), 1u);
    cover->raycastTarget = false;
    ClickAt({0, 0});
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(UiTest, TouchesPressAndReleasePedalsIndependently) {
    Calls events, clicks;
    UIButton* gas = Button("Gas", {300, -200}, {120, 120}, &clicks);
    UIButton* right = Button("Right", {-300, -200}, {120, 120}, &clicks);
    // Press and release go to one log and clicks to another, so the order of the pedal events can
    // be checked without clicks in between.
    gas->onPress.Add([&] { events.push_back("gas down"); });
    gas->onRelease.Add([&] { events.push_back("gas up"); });
    right->onPress.Add([&] { events.push_back("right down"); });
    right->onRelease.Add([&] { events.push_back("right up"); });

    // Both fingers land in the same frame. Each touch id keeps its own pressed button, so lifting
    // finger 0 must leave the one held by finger 1 alone.
    TouchBegin(0, {300, -200});
    TouchBegin(1, {-300, -200});
    engine.Step();
    EXPECT_TRUE(gas->pressed());
    EXPECT_TRUE(right->pressed());
    engine.StepFrames(5);  // held: no repeats
    EXPECT_EQ(events, (Calls{"gas down", "right down"}));
    TouchEnd(0);
    engine.Step();
    EXPECT_FALSE(gas->pressed());
    EXPECT_TRUE(right->pressed());
    EXPECT_EQ(events, (Calls{"gas down", "right down", "gas up"}));
    EXPECT_EQ(clicks, Calls{"Gas"}) << "a tap on a button clicks it";

    // Deactivating a held button releases it.
    right->gameObject()->SetActive(false);
    // The release comes from SetActive itself; no frame has been stepped since.
    EXPECT_EQ(events.back(), "right up");
    // The finger lifts after the button has already been released, so this must not turn into a
    // second release or a late click.
    TouchEnd(1);
    engine.StepFrames(2);
    EXPECT_EQ(clicks, Calls{"Gas"});
}

TEST_F(UiTest, DisablingAHeldButtonReleasesItWithoutAClick) {
    Calls clicks, events;
    UIButton* b = Button("Fire", {0, 0}, {100, 100}, &clicks);
    // The handler adds twenty children to the canvas while the UI is in the middle of its update.
    // Code that walks the tree there must not hold on to child lists or iterators across a
    // callback.
    b->onRelease.Add([&] {
        events.push_back("up");
        for (int i = 0; i < 20; ++i) Child("Spawned" + std::to_string(i));  // the tree changes under the UI
    });
    // A sibling after the button gives the walk something still to visit once the handler has
    // changed the tree.
    Widget<UILabel>("After", {0, 200}, {0, 0})->text = "next sibling";
    MouseDown({0, 0});
    b->isEnabled = false;  // set directly, as a field write from data would
    // The write above goes round SetIsEnabled, so the frame update has to notice the change and
    // release the button.
    engine.Step();
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(events, Calls{"up"});
    // Enabling the button again before the mouse goes up must not revive the old press, or the
    // release would count as a click.
    b->isEnabled = true;
    MouseUp({0, 0});
    EXPECT_TRUE(clicks.empty());
}

TEST_F(UiTest, HoverTintsTheButtonUnderTheMouse) {
    UIButton* b = Button("Btn", {0, 0}, {100, 100}, nullptr);
    input().SetMousePosition(Screen({0, 0}));
    engine.Step();
    EXPECT_TRUE(b->hovered());
    EXPECT_FLOAT_EQ(b->targetWidget()->tint.r, b->hoverColor.r);
    input().SetMousePosition(Screen({300, 0}));
    engine.Step();
    EXPECT_FALSE(b->hovered());
    EXPECT_FLOAT_EQ(b->targetWidget()->tint.r, b->normalColor.r);
    // IsOverUI tests the point it is given, not the mouse: the pointer is at x = 300 here, yet the
    // centre still reports the button.
    EXPECT_TRUE(ui().IsOverUI(Screen({0, 0})));
    EXPECT_FALSE(ui().IsOverUI(Screen({300, 0})));
}

TEST_F(UiTest, CanvasesDrawAndHitBySortOrder) {
    Calls log;
    GameObject* top = engine.CreateObject("TopCanvas");
    top->AddComponent<UICanvas>()->sortOrder = 5;
    // The depths are set against the expected result on purpose. Sort order is compared between
    // canvases first, so -100 on the higher canvas beats 100 on the lower one.
    Button("OnTop", {0, 0}, {100, 100}, &log, top)->GetComponent<UISprite>()->depth = -100;
    UIButton* under = Button("Under", {0, 0}, {100, 100}, &log);
    under->GetComponent<UISprite>()->depth = 100;
    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"OnTop"});
    // A disabled canvas takes its widgets out of hit-testing, and the same click now reaches the
    // lower canvas.
    top->GetComponent<UICanvas>()->SetEnabled(false);
    ClickAt({0, 0});
    EXPECT_EQ(log, (Calls{"OnTop", "Under"}));
}

TEST_F(UiTest, DeclaredHandlersCallOperationsAndRunBeforeCodeHandlers) {
    Calls log;
    g_pings.clear();
    GameObject* host = Child("Host");
    auto* pinger = host->AddComponent<Pinger>();
    GameObject* g = Child("Btn");
    // The object stays inactive while it is built, so that onClick is filled in before Awake reads
    // it.
    g->SetActive(false);
    g->AddComponent<UISprite>()->size = {100, 100};
    auto* b = g->AddComponent<UIButton>();
    // A declared handler is a reference to a component plus an operation name, resolved when the
    // button wakes. The second entry names an unknown operation, which must be reported and left
    // out without harming the first.
    b->onClick.push_back({Ref<Component>(pinger), "Ping"});
    b->onClick.push_back({Ref<Component>(pinger), "NoSuchOp"});
    // It records how many pings had happened when it ran, so "code:1" shows that Ping came first,
    // although this handler was added before the declared ones were wired.
    b->AddClick("code", [&] { log.push_back("code:" + std::to_string(g_pings.size())); });
    std::string captured;
    wt::Log::SetCapture(&captured);
    g->SetActive(true);  // Awake wires the declared handlers
    // Capture writes into a local string, so it is switched off before that string can go out of
    // scope.
    wt::Log::SetCapture(nullptr);
    EXPECT_NE(captured.find("Pinger has no operation \"NoSuchOp\""), std::string::npos) << captured;
    EXPECT_EQ(b->clickNames(), (std::vector<std::string>{"Ping", "code"}));
    ClickAt({0, 0});
    EXPECT_EQ(log, Calls{"code:1"});
    // The declared handler dies with its target component.
    engine.Destroy(pinger);
    engine.Step();
    ClickAt({0, 0});
    // The second click ran the code handler alone: the log grew to two entries while the pings
    // stayed at one.
    EXPECT_EQ(g_pings.size(), 1u);
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
