/*
 * Checks that SendMessage finds methods by their registered names and converts the argument, and
 * that static fields return to their initial value with a new engine. WT_REGISTER ties each name
 * to a member function, and SendMessage then calls it on each matching component of the object.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

using namespace wt;

namespace {
class Target : public Behaviour {
    WT_COMPONENT(Target)
public:
    int damage = 0;
    float heat = 0;
    bool touching = false;
    int pokes = 0;
    void GetDamage(int d) { damage += d; }
    void Heat(float h) { heat += h; }
    void Touch(bool t) { touching = t; }
    void Poke() { ++pokes; }
};
WT_REGISTER(Target, Behaviour) {
    t.Message("GetDamage", &Target::GetDamage);
    t.Message("Heat", &Target::Heat);
    t.Message("Touch", &Target::Touch);
    t.Message("Poke", &Target::Poke);
}

class Bystander : public Behaviour {
    WT_COMPONENT(Bystander)
};
WT_REGISTER(Bystander, Behaviour) {}

struct Counter {
    // 7 is the value a reset must restore.
    static inline StaticField<int> value{7};
};
}  // namespace

TEST(MessagesTest, ReachEveryReceiverOnTheObjectAndConvertArguments) {
    Engine engine;
    GameObject* g = engine.CreateObject("barrel");
    g->AddComponent<Bystander>();
    // Two receivers next to a component with no messages: delivery must neither stop at the first
    // match nor trip over the Bystander.
    auto* a = g->AddComponent<Target>();
    auto* b = g->AddComponent<Target>();
    SendMessage(g, "GetDamage", 50);
    SendMessage(g, "GetDamage", 2.9f);  // whole points, truncated
    SendMessage(g, "Heat", 3);
    SendMessage(g, "Touch", true);
    SendMessage(g, "Poke");
    SendMessage(g, "NobodyListens", 1);  // a missing receiver is not an error
    for (Target* t : {a, b}) {
        // 50 plus 2.9 truncated to 2.
        EXPECT_EQ(t->damage, 52);
        EXPECT_FLOAT_EQ(t->heat, 3.0f);
        EXPECT_TRUE(t->touching);
        EXPECT_EQ(t->pokes, 1);
    }
    g->SetActive(false);
    SendMessage(g, "Poke");
    EXPECT_EQ(a->pokes, 1) << "inactive objects get no messages";
    // A null target must simply be ignored; the check is that this call returns.
    SendMessage(nullptr, "Poke");
}

TEST(StaticFieldTest, ANewEngineResetsGameStatics) {
    {
        // The inner scope destroys this engine before the next one is built, so two engines never
        // exist together here.
        Engine first;
        Counter::value = 42;
        EXPECT_EQ(Counter::value.get(), 42);
    }
    Engine second;
    EXPECT_EQ(Counter::value.get(), 7);
}
