// The autopilot in the garage ("S2"): it browses the screens as a player would, reading what they
// show (the car names, Buy buttons and their prices, the installed badge, the money in the top
// bar), buys by one simple rule and then starts with the best car it owns.
//
// The rule (ChooseCar / ChooseItem):
// - no car yet: the first car, when the money covers it;
// - a next car (the one after the best owned) when the money leaves kCarHeadroom after it, so
//   the dearest gun, its first upgrades and some armour are still affordable (a bare dear car with
//   a new gun and nothing else is weaker than the cheaper one built up);
// - on the car to drive, with no weapon fitted: the dearest weapon the money covers;
// - then, one at a time, the dearest part level or upgrade of the fitted weapon that leaves
//   kReserve for repairs and ammunition, until none does.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace wt {
class Engine;
}

namespace game::autopilot {

inline constexpr int kReserve = 1500;
// What must be left after buying the next car.
inline constexpr int kCarHeadroom = 20000;

struct CarSeen {
    std::string name;
    bool owned = false;
    int price = 0;
};

struct ItemSeen {
    int category = 0;      // 0 weapons, 1 engine, 2 armor, 3 bumper, 4 spikes
    std::string title;     // the item screen's title when it is shown (a weapon's name)
    int row = -1;          // weapon upgrades: the row of the upgrade window
    int price = 0;
    bool weapon = false;   // a weapon to buy (not an upgrade)
    std::string What() const;
};

// The car to buy now (index into cars), or -1.
int ChooseCar(const std::vector<CarSeen>& cars, int money);
// The car to drive: the last owned one (the cars are in order of price), or -1.
int CarToDrive(const std::vector<CarSeen>& cars);
// The item to buy now (index into items), or -1. Weapons count only while none is fitted.
int ChooseItem(const std::vector<ItemSeen>& items, int money, bool weaponFitted);

// "$12,500" or "$12500" -> 12500; -1 when the text holds no digits.
int ParseMoney(const std::string& text);

class Shop {
public:
    using ClickFn = std::function<bool(const char*)>;
    using ReportFn = std::function<void(const std::string&)>;

    void Reset();
    // One look at the garage: at most one click. True once it has pressed Start.
    bool Tick(wt::Engine& engine, const ClickFn& click, const ReportFn& report);
    // What it is doing, for a report when it gets stuck.
    const std::string& Doing() const { return doing_; }

private:
    struct Step {
        std::string what;
        std::function<bool()> run;  // false: not yet, try again next tick
    };
    void Then(std::string what, std::function<bool()> run) { steps_.push_back({std::move(what), std::move(run)}); }
    void First(std::vector<Step> steps);  // before everything queued
    Step Press(const char* name);
    void SurveyCars();
    void ChooseAmongCars();
    void SurveyUpgrades();
    void ChooseAmongItems();
    void Buy(const ItemSeen& item);

    // What the screens show.
    bool Active(const std::string& name) const;
    bool Enabled(const std::string& name) const;
    std::string Label(const std::string& name) const;
    std::string ChildLabel(const std::string& parent, const std::string& child) const;
    int MoneyShown() const;
    int CategoryShown() const;

    wt::Engine* engine_ = nullptr;
    ClickFn click_;
    ReportFn report_;
    std::deque<Step> steps_;
    std::vector<CarSeen> cars_;
    std::vector<ItemSeen> items_;
    bool weaponFitted_ = false;
    bool started_ = false;
    bool leaving_ = false;
    int purchases_ = 0;
    std::string doing_;
};

}  // namespace game::autopilot
