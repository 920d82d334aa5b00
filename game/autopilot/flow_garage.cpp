/*
 * Works through the garage screens by reading named labels and pressing named buttons: it surveys
 * the cars, may buy one, surveys the upgrades of the car it will drive, buys what the rules pick,
 * and starts. The work is a queue of small steps. Tick runs at most one per call, a step that
 * returns false is tried again on the next tick, and a running step can put further steps ahead of
 * the rest. Every purchase is followed by a fresh survey, so each choice rests on what the screens
 * show then. The free functions decide from plain lists and amounts, while Shop does the reading
 * and pressing. Reset has to come before a new visit, because a finished one leaves Tick with
 * nothing to do.
 */
#include "game/autopilot/flow_garage.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"

namespace game::autopilot {

namespace {
// Each survey reads this many screens and presses BtnR after each one, relying on the last press
// to come round to where it began. The counts must therefore match what the garage shows.
constexpr int kCars = 4;
constexpr int kCategories = 5;
constexpr int kWeapons = 5;
constexpr int kMaxPurchases = 16;  // a visit never loops on a purchase that does not take
// Indexed by the number CategoryShown takes from the IconN objects, so the order here must follow
// theirs.
const char* const kCategoryNames[kCategories] = {"weapon", "engine", "armor", "bumper", "spikes"};
}  // namespace

std::string ItemSeen::What() const {
    if (weapon) return "weapon " + title;
    // Rows count from 0 and the report from 1, so row 0 reads "upgrade 1".
    if (row >= 0) return title + " upgrade " + std::to_string(row + 1);
    return std::string(kCategoryNames[std::clamp(category, 0, kCategories - 1)]) + " " + title;
}

// Joins all the digits in the text and skips everything else, so "$1,250" gives 1250. Text without
// a digit gives -1, which tells an unreadable amount from a real 0.
int ParseMoney(const std::string& text) {
    long long v = 0;
    bool any = false;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        any = true;
        v = v * 10 + (c - '0');
        // The cap is checked after each digit, so v cannot overflow however long the text is, and
        // the result fits an int.
        if (v > 1'000'000'000) return 1'000'000'000;
    }
    return any ? static_cast<int>(v) : -1;
}

// The last owned car in bay order is taken as the best one: with cars 0 and 2 owned it returns 2.
// The result is -1 when none is owned.
int CarToDrive(const std::vector<CarSeen>& cars) {
    for (int i = static_cast<int>(cars.size()) - 1; i >= 0; --i)
        if (cars[static_cast<size_t>(i)].owned) return i;
    return -1;
}

// Looks only at the car right after the best owned one. With car 0 owned it weighs car 1, and with
// car 2 owned it weighs car 3 even if car 1 was never bought. It returns -1 for no purchase.
int ChooseCar(const std::vector<CarSeen>& cars, int money) {
    const int best = CarToDrive(cars);
    const int next = best + 1;
    if (next >= static_cast<int>(cars.size())) return -1;
    const CarSeen& c = cars[static_cast<size_t>(next)];
    // A price that could not be read arrives as -1 and is refused here, not taken for a bargain.
    if (c.owned || c.price <= 0) return -1;
    // The first car is a must: it only has to be affordable.
    if (best < 0) return money >= c.price ? next : -1;
    // Later cars must leave kCarHeadroom over after the price, so money remains for upgrades.
    return money - c.price >= kCarHeadroom ? next : -1;
}

// Returns the index of the dearest item allowed, or -1. With no weapon fitted, 1000 in hand and
// weapons at 400 and 900 beside an engine part at 100, it picks the 900 weapon. If no weapon is
// affordable then, it picks nothing at all, not even the part.
int ChooseItem(const std::vector<ItemSeen>& items, int money, bool weaponFitted) {
    int pick = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const ItemSeen& it = items[static_cast<size_t>(i)];
        if (it.price <= 0) continue;
        if (!weaponFitted) {
            // Without a gun nothing else matters: the dearest weapon the money covers.
            if (!it.weapon || it.price > money) continue;
        } else if (it.weapon || money - it.price < kReserve) {
            // Once a weapon is fitted no other is bought, and anything else must leave at least
            // kReserve.
            continue;
        }
        // The strict comparison keeps the earlier of two items with the same price.
        if (pick < 0 || it.price > items[static_cast<size_t>(pick)].price) pick = i;
    }
    return pick;
}

// ---- reading the screens ---------------------------------------------------------------------

bool Shop::Active(const std::string& name) const {
    for (wt::GameObject* g : engine_->FindAllByName(name, true))
        if (g->activeInHierarchy()) return true;
    return false;
}

// The first active object of that name that has a button decides. With none the answer is false,
// so a missing button counts as a disabled one.
bool Shop::Enabled(const std::string& name) const {
    for (wt::GameObject* g : engine_->FindAllByName(name, true))
        if (g->activeInHierarchy())
            if (auto* b = g->GetComponent<wt::UIButton>()) return b->isEnabled;
    return false;
}

// Takes the first object of that name that has a label, without asking whether it is active.
// Callers that care about visibility check Active themselves.
std::string Shop::Label(const std::string& name) const {
    for (wt::GameObject* g : engine_->FindAllByName(name, true))
        if (auto* l = g->GetComponent<wt::UILabel>()) return l->text;
    return "";
}

std::string Shop::ChildLabel(const std::string& parent, const std::string& child) const {
    for (wt::GameObject* g : engine_->FindAllByName(parent, true))
        if (wt::Transform* t = g->transform()->Find(child))
            if (auto* l = t->gameObject()->GetComponentInChildren<wt::UILabel>(true)) return l->text;
    return "";
}

int Shop::MoneyShown() const { return ParseMoney(Label("PlayerMoney")); }

// Gives -1 while no category icon is active, which the steps that call it treat as a reason to
// wait.
int Shop::CategoryShown() const {
    for (int c = 0; c < kCategories; ++c)
        if (Active("Icon" + std::to_string(c))) return c;
    return -1;
}

// ---- the plan --------------------------------------------------------------------------------

void Shop::Reset() {
    // Pending steps belong to the screens of the old visit and must not run on the new one.
    // Clearing purchases_ below makes the purchase limit count per visit.
    steps_.clear();
    cars_.clear();
    items_.clear();
    weaponFitted_ = false;
    started_ = false;
    leaving_ = false;
    purchases_ = 0;
    doing_ = "looking at the cars";
}

void Shop::First(std::vector<Step> steps) {
    // Pushed in reverse so they run in the order given: A and B put before a waiting X run as A,
    // B, X.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) steps_.push_front(std::move(*it));
}

// The step keeps the pointer, not a copy of the text, so name must outlive the queue, as string
// literals do. The step is done only when the click lands, so a refused click is simply tried
// again.
Shop::Step Shop::Press(const char* name) {
    return {std::string("pressing ") + name, [this, name] { return click_(name); }};
}

bool Shop::Tick(wt::Engine& engine, const ClickFn& click, const ReportFn& report) {
    engine_ = &engine;
    click_ = click;
    report_ = report;
    // BtnStart has been pressed; no more clicks are made while the scene changes.
    if (leaving_) return true;
    if (!started_) {
        // The car screen is up once the garage has read the store and shows the money.
        if (!Active("PanelStart") || MoneyShown() < 0) return false;
        started_ = true;
        SurveyCars();
    }
    if (steps_.empty()) return leaving_;
    // The step is taken off the queue before it runs because it may call First. Steps added that
    // way then stand at the front, which is right only if the step returns true; returning false
    // would put it back ahead of them.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (doing_ != step.what) wt::Log::Debug("autopilot garage: " + step.what);
    doing_ = step.what;
    if (!step.run()) steps_.push_front(std::move(step));
    return leaving_;
}

// Appends to the queue, which is empty both times this is called: at the start of a visit and as
// the last step after buying a car.
void Shop::SurveyCars() {
    cars_.assign(kCars, {});
    // From the car shown (the first at the garage's start) once round the bays.
    for (int i = 0; i < kCars; ++i) {
        Then("reading car " + std::to_string(i), [this, i] {
            CarSeen& c = cars_[static_cast<size_t>(i)];
            c.name = Label("CTitle");
            c.owned = Active("BtnStart");
            // An owned car gets price 0 and an unreadable price becomes -1; ChooseCar refuses
            // both.
            c.price = c.owned ? 0 : ParseMoney(ChildLabel("BtnBuyCar", "Price"));
            return true;
        });
        steps_.push_back(Press("BtnR"));
    }
    Then("choosing a car", [this] {
        ChooseAmongCars();
        return true;
    });
}

void Shop::ChooseAmongCars() {
    const int money = MoneyShown();
    // purchases_ is shared with the upgrades, so cars and items together stay under one limit.
    const int buy = purchases_ < kMaxPurchases ? ChooseCar(cars_, money) : -1;
    if (buy >= 0) {
        std::vector<Step> s;
        // The survey ended back on car 0, so the car's index is also the number of presses needed
        // to reach it.
        for (int i = 0; i < buy; ++i) s.push_back(Press("BtnR"));
        const CarSeen car = cars_[static_cast<size_t>(buy)];
        s.push_back(Press("BtnBuyCar"));
        s.push_back({"paying for " + car.name, [this, car, money] {
                         // Counted even if the money did not drop. That is what ends a visit in
                         // which a purchase keeps failing to take.
                         ++purchases_;
                         const int now = MoneyShown();
                         if (now < money)
                             report_("bought car " + car.name + " for $" + std::to_string(money - now) +
                                     " money=" + std::to_string(now));
                         return true;
                     }});
        s.push_back(Press("BtnBuyContinue"));
        // Completes the round so the next survey starts at car 0 again: for car 1, one press
        // before the purchase and three after make four.
        for (int i = buy; i < kCars; ++i) s.push_back(Press("BtnR"));
        s.push_back({"looking at the cars again", [this] {
                         SurveyCars();
                         return true;
                     }});
        First(std::move(s));
        return;
    }
    const int drive = CarToDrive(cars_);
    if (drive < 0) {
        // Nothing to drive and nothing affordable: the flow reports it stuck here.
        doing_ = "owning no car and unable to pay for one (money " + std::to_string(money) + ")";
        // The step never finishes and presses nothing, so the autopilot's screen clock runs to its
        // limit and the failure line carries this text.
        steps_.push_back({doing_, [] { return false; }});
        return;
    }
    std::vector<Step> s;
    for (int i = 0; i < drive; ++i) s.push_back(Press("BtnR"));
    s.push_back(Press("BtnUpgrade"));
    s.push_back({"looking at the upgrades of " + cars_[static_cast<size_t>(drive)].name, [this] {
                     SurveyUpgrades();
                     return true;
                 }});
    First(std::move(s));
}

void Shop::SurveyUpgrades() {
    items_.clear();
    weaponFitted_ = false;
    std::vector<Step> s;
    for (int k = 0; k < kCategories; ++k) {
        // Shared by two steps that run on different ticks: the first stores the category, the
        // second decides by it what to read. It is read off the screen because, after a purchase,
        // the round starts at whichever category is on show, not at 0.
        auto cat = std::make_shared<int>(-1);
        s.push_back({"reading the category", [this, cat] {
                         *cat = CategoryShown();
                         return *cat >= 0;
                     }});
        s.push_back(Press("BtnContinue"));
        s.push_back({"reading the items", [this, cat] {
                         std::vector<Step> inner;
                         if (*cat == 0) {
                             for (int w = 0; w < kWeapons; ++w) {
                                 inner.push_back({"reading a weapon", [this] {
                                                      const std::string title = Label("CTitle");
                                                      if (Active("BtnBuyWeapon")) {
                                                          ItemSeen it;
                                                          it.category = 0;
                                                          it.title = title;
                                                          it.weapon = true;
                                                          it.price = ParseMoney(ChildLabel("BtnBuyWeapon", "Price"));
                                                          items_.push_back(it);
                                                      }
                                                      if (Active("InstalledBadge")) weaponFitted_ = true;
                                                      // The window's steps go ahead of the BtnR press
                                                      // still waiting, so the survey carries on from this
                                                      // same weapon once the window is closed.
                                                      if (!Active("BtnUpgradeWeapon")) return true;
                                                      // The fitted weapon: its upgrade window lists the next upgrade.
                                                      First({Press("BtnUpgradeWeapon"),
                                                             {"reading the weapon upgrades", [this, title] {
                                                                  for (int r = 0; r < 3; ++r) {
                                                                      const std::string row = "Row" + std::to_string(r);
                                                                      // Rows already bought or not open for purchase are
                                                                      // left out, so ChooseItem sees only what can be
                                                                      // pressed.
                                                                      if (!Enabled(row) || Active("RowBought" + std::to_string(r))) continue;
                                                                      ItemSeen it;
                                                                      it.category = 0;
                                                                      it.title = title;
                                                                      // weapon stays false here, so ChooseItem weighs this
                                                                      // with the parts under the reserve rule and not as a
                                                                      // new gun.
                                                                      it.row = r;
                                                                      it.price = ParseMoney(ChildLabel("RowPrice" + std::to_string(r), "Label"));
                                                                      items_.push_back(it);
                                                                  }
                                                                  return true;
                                                              }},
                                                             Press("BtnWUClose")});
                                                      return true;
                                                  }});
                                 inner.push_back(Press("BtnR"));
                             }
                         } else {
                             const int c = *cat;
                             // Lists at most one item per part category: the level on show if it
                             // can be bought, or the one to the right of a fitted level. Later
                             // levels turn up in the survey after the purchase.
                             auto readPart = [this, c](bool mayStep) {
                                 return [this, c, mayStep] {
                                     if (Active("BtnBuyUpgrade")) {
                                         if (Enabled("BtnBuyUpgrade")) {
                                             ItemSeen it;
                                             it.category = c;
                                             it.title = Label("CUpgrName");
                                             it.price = ParseMoney(ChildLabel("BtnBuyUpgrade", "Price"));
                                             items_.push_back(it);
                                         }
                                     } else if (mayStep && Active("InstalledBadge") && Enabled("BtnR")) {
                                         // The fitted level is shown: the next one is a step to the right.
                                         First({Press("BtnR"), {"reading the next level", [this, c] {
                                                                    if (Active("BtnBuyUpgrade") && Enabled("BtnBuyUpgrade")) {
                                                                        ItemSeen it;
                                                                        it.category = c;
                                                                        it.title = Label("CUpgrName");
                                                                        it.price = ParseMoney(ChildLabel("BtnBuyUpgrade", "Price"));
                                                                        items_.push_back(it);
                                                                    }
                                                                    return true;
                                                                }}});
                                     }
                                     return true;
                                 };
                             };
                             inner.push_back({"reading a part", readPart(true)});
                         }
                         // Back out to the category screens and on to the next one, where the
                         // following round begins by reading the category.
                         inner.push_back(Press("BtnBack"));
                         inner.push_back(Press("BtnR"));
                         First(std::move(inner));
                         return true;
                     }});
    }
    s.push_back({"choosing an upgrade", [this] {
                     ChooseAmongItems();
                     return true;
                 }});
    First(std::move(s));
}

void Shop::ChooseAmongItems() {
    const int money = MoneyShown();
    const int pick = purchases_ < kMaxPurchases ? ChooseItem(items_, money, weaponFitted_) : -1;
    if (pick >= 0) {
        Buy(items_[static_cast<size_t>(pick)]);
        return;
    }
    // Nothing more to buy: back out of the upgrades to reach BtnStart. leaving_ is set only once
    // that click has landed, so a refused click is retried.
    First({Press("BtnBack"), {"starting", [this] {
                                  if (!click_("BtnStart")) return false;
                                  leaving_ = true;
                                  return true;
                              }}});
}

void Shop::Buy(const ItemSeen& item) {
    const int money = MoneyShown();
    std::vector<Step> s;
    // Counts the BtnR presses made over many ticks. The limit matters because each landed click
    // resets the autopilot's screen clock; endless pressing would keep a stuck search from ever
    // timing out.
    auto tries = std::make_shared<int>(0);
    // Round the categories to the item's.
    s.push_back({"finding the " + std::string(kCategoryNames[item.category]) + " screen", [this, item, tries] {
                     if (CategoryShown() == item.category) return true;
                     // Past two rounds it is stuck: the flow reports it.
                     if (*tries <= kCategories * 2 && click_("BtnR")) ++*tries;
                     return false;
                 }});
    s.push_back(Press("BtnContinue"));
    auto tries2 = std::make_shared<int>(0);
    if (item.category == 0) {
        // The weapon by its title, or the fitted one for an upgrade.
        s.push_back({"finding " + item.title, [this, item, tries2] {
                         const bool here = item.row >= 0 ? Active("InstalledBadge") : Label("CTitle") == item.title;
                         if (here) return true;
                         if (*tries2 <= kWeapons * 2 && click_("BtnR")) ++*tries2;
                         return false;
                     }});
        if (item.row >= 0) {
            s.push_back(Press("BtnUpgradeWeapon"));
            // Static because Press keeps the pointers until the steps run.
            static const char* const kRows[] = {"Row0", "Row1", "Row2"};
            s.push_back(Press(kRows[std::clamp(item.row, 0, 2)]));
            s.push_back(Press("BtnWUClose"));
        } else {
            s.push_back(Press("BtnBuyWeapon"));
        }
    } else {
        // Presses BtnR at most five times, then waits without clicking so that the screen time
        // limit can end the run.
        s.push_back({"finding the next level", [this, tries2] {
                         if (Active("BtnBuyUpgrade") && Enabled("BtnBuyUpgrade")) return true;
                         if (*tries2 <= 4 && click_("BtnR")) ++*tries2;
                         return false;
                     }});
        s.push_back(Press("BtnBuyUpgrade"));
    }
    s.push_back({"paying", [this, item, money] {
                     ++purchases_;
                     // The price reported is the drop in money, not the label read earlier: 5000
                     // before and 3800 now gives $1200. No drop means no report line.
                     const int now = MoneyShown();
                     if (now < money)
                         report_("bought " + item.What() + " for $" + std::to_string(money - now) +
                                 " money=" + std::to_string(now));
                     return true;
                 }});
    // The next survey starts by looking for a category icon, so the item screen has to be left
    // first.
    s.push_back(Press("BtnBack"));
    s.push_back({"looking at the upgrades again", [this] {
                     SurveyUpgrades();
                     return true;
                 }});
    First(std::move(s));
}

}  // namespace game::autopilot
