/*
 * Checks that an engine runs its per-frame service calls by Order() value and not by the sequence
 * of registration. Probe services append a label to one shared log from BeginFrame and FrameEnd,
 * and the test reads that log back after a single Step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

using namespace wt;

namespace {
std::vector<std::string> g_calls;

template <int N>
struct Numbered : Service {
    void BeginFrame() override { g_calls.push_back("begin" + std::to_string(N)); }
    void FrameEnd(float) override { g_calls.push_back("end" + std::to_string(N)); }
    int Order() const override { return N; }
};

// A second service on a value already taken.
struct Clash : Service {
    int Order() const override { return 7; }
};

std::vector<std::string> OwnCalls() {
    std::vector<std::string> own;
    for (auto& c : g_calls)
        if (c.rfind("begin", 0) == 0 || c.rfind("end", 0) == 0) own.push_back(c);
    return own;
}
}  // namespace

TEST(ServiceOrderTest, PhasesRunServicesByOrderWhateverTheOrderTheyWereAdded) {
    Engine engine;
    // The log is global and outlives a test, so labels from an earlier run would otherwise be
    // compared too.
    g_calls.clear();
    engine.AddService<Numbered<20>>();
    engine.AddService<Numbered<-5>>();
    engine.AddService<Numbered<7>>();
    engine.Step();
    EXPECT_EQ(OwnCalls(), (std::vector<std::string>{"begin-5", "begin7", "begin20", "end-5", "end7",
                                                    "end20"}));
}

TEST(ServiceOrderTest, EveryRegisteredServiceHasItsOwnOrder) {
    Engine engine;
    const auto& order = engine.servicesInOrder();
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->Order(), order[i]->Order()) << "at " << i;
}

TEST(ServiceOrderDeathTest, TwoServicesOnOneOrderAreReported) {
    Engine engine;
    engine.AddService<Numbered<7>>();
    // A debug build stops at the clash; a release build logs it and keeps a fixed order.
    EXPECT_DEBUG_DEATH(engine.AddService<Clash>(), "share the frame order 7");
}
