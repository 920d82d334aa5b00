/*
 * Checks how scene and template files become live objects, and how loading behaves when the data
 * is bad. The fixture builds a temporary assets folder and an engine on it; tests write JSON
 * there, load it, and look objects up by name or type. Small components registered here supply a
 * field of each tested kind, a reload from inside Update and a lookup while the scene wakes. Bad
 * scene data makes LoadScene throw DataError, whose text must name the file, the JSON path and the
 * reason.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/data/loader.h"

using namespace wt;
namespace fs = std::filesystem;

namespace {
enum class Mood : int { calm, angry };
}
// The names are matched to the enumerators by position: calm is 0 and angry is 1.
WT_ENUM(Mood, "calm", "angry")  // global scope: Mood lives in an unnamed namespace

namespace {
// The member initialisers are what a wheel keeps when its JSON leaves a key out, so the load test
// depends on the 0.5 radius.
struct Wheel {
    WT_RECORD(Wheel)
    float radius = 0.5f;
    bool motor = true;
    Ref<Transform> visual;
};
WT_REGISTER_RECORD(Wheel) {
    r.Field("radius", &Wheel::radius);
    r.Field("motor", &Wheel::motor);
    r.Field("visual", &Wheel::visual);
}

// Has one registered field for each kind of value the loader must convert: numbers, text, enum,
// vector, list of records, object and component references, and a template.
class Holder : public Behaviour {
    WT_COMPONENT(Holder)
public:
    int count = 3;
    float speed = 1.5f;
    std::string label = "x";
    Mood mood = Mood::calm;
    Vec3 offset{0, 1, 0};
    std::vector<Wheel> wheels;
    Ref<GameObject> target;
    Ref<Holder> buddy;
    TemplateRef spawn;
    // Left out of the registration below, so data cannot set it and it counts real Awake calls.
    int awakeCount = 0;
    void Awake() override { ++awakeCount; }
};
// The strings are the keys used in JSON. A member not listed here is unknown to the files, just as
// the misspelt "cuont" is in the error cases.
WT_REGISTER(Holder, Behaviour) {
    t.Field("count", &Holder::count);
    t.Field("speed", &Holder::speed);
    t.Field("label", &Holder::label);
    t.Field("mood", &Holder::mood);
    t.Field("offset", &Holder::offset);
    t.Field("wheels", &Holder::wheels);
    t.Field("target", &Holder::target);
    t.Field("buddy", &Holder::buddy);
    t.Field("spawn", &Holder::spawn);
}

// Reloads the scene from inside its own Update, as a "restart level" button does.
class Reloader : public Behaviour {
    WT_COMPONENT(Reloader)
public:
    // Static, so the count survives the reload that destroys this component. The fresh instance
    // goes on with 3, 4, 5 and never meets 2 again; a count per instance would reload the level
    // every second frame.
    static inline int updates = 0;
    void Update() override {
        if (++updates == 2) Engine::Get().LoadScene("Main");
    }
};
WT_REGISTER(Reloader, Behaviour) {}

// Looks for a later object of its scene while the scene wakes.
class EarlyFinder : public Behaviour {
    WT_COMPONENT(EarlyFinder)
public:
    // Static, so the test can read the results without finding the component again.
    static inline bool sawByType = false, sawByName = false;
    // Runs while LoadScene is still at work, which is the moment when objects further down the
    // file might not exist yet.
    void OnEnable() override {
        sawByType = Engine::Get().FindObjectOfType<Holder>() != nullptr;
        sawByName = Engine::Get().Find("Later/Child") != nullptr;
    }
};
WT_REGISTER(EarlyFinder, Behaviour) {}

// Gives each test its own assets folder and engine. Main.json is left for the test to write, so
// LoadScene("Main") works only after a Write or through LoadError.
struct LoaderTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wt_loader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "templates");
        // The position in this list is the build index: Main is 0 and Second is 1.
        Write("scenes/index.json", R"({"scenes": ["Main", "Second"]})");
        EngineOptions o;
        o.assetsDir = dir.string();
        engine = std::make_unique<Engine>(o);
        // Tests write different contents under the same scene and template names, so nothing
        // cached by an earlier test may carry over.
        data::ClearCaches();
    }
    void TearDown() override {
        // The engine goes before the folder it was pointed at.
        engine.reset();
        fs::remove_all(dir);
    }
    // Replaces a file that is already there. The stream does not create folders, so rel must lie
    // in one that SetUp made.
    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(dir / rel) << text;
    }
    // Overwrites Main.json, tries to load it and returns the error text. A load that succeeds
    // gives an empty string, in which no expected fragment can be found, so a wrongly accepted
    // scene fails the caller's checks.
    std::string LoadError(const std::string& sceneText) {
        Write("scenes/Main.json", sceneText);
        try {
            engine->LoadScene("Main");
        } catch (const DataError& e) {
            return e.what();
        }
        return "";
    }
};
}  // namespace

TEST_F(LoaderTest, LoadsFieldsRecordsEnumsAndReferences) {
    Write("templates/Bullet.json", R"({"name": "Bullet", "components": [{"type": "Holder", "count": 7}]})");
    // Car refers to Other, which comes later in the file, once by id with "#other" and once by
    // name. Such references can be bound only when the later objects exist.
    Write("scenes/Main.json", R"({"objects": [
      {"name": "Car", "tag": "Player", "layer": 8, "id": "car",
       "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0]},
       "components": [{"type": "Holder", "count": 5, "speed": 2, "label": "hi", "mood": "angry",
                       "offset": [1, 2, 3], "spawn": "template:Bullet",
                       "wheels": [{"radius": 0.3, "visual": {"object": "Car/Wheel"}}, {"motor": false}],
                       "target": {"object": "#other"}, "buddy": {"object": "Other"}}],
       "children": [{"name": "Wheel"}]},
      {"name": "Other", "id": "other", "active": false, "components": [{"type": "Holder"}]}]})");
    Scene* s = engine->LoadScene("Main");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buildIndex, 0);
    GameObject* car = engine->Find("Car");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->tag(), "Player");
    EXPECT_EQ(car->layer(), 8);
    // A yaw of 90 degrees turns the default forward, +z, to +x.
    EXPECT_NEAR(car->transform()->forward().x, 1, 1e-5);
    auto* h = car->GetComponent<Holder>();
    EXPECT_EQ(h->count, 5);
    EXPECT_FLOAT_EQ(h->speed, 2);
    EXPECT_EQ(h->label, "hi");
    EXPECT_EQ(h->mood, Mood::angry);
    ASSERT_EQ(h->wheels.size(), 2u);
    EXPECT_FLOAT_EQ(h->wheels[0].radius, 0.3f);
    // The file names an object, but the field holds a Transform, so the loader has to pick the
    // component that fits the field's type.
    EXPECT_EQ(h->wheels[0].visual.get(), car->transform()->Find("Wheel"));
    EXPECT_FALSE(h->wheels[1].motor);
    EXPECT_FLOAT_EQ(h->wheels[1].radius, 0.5f) << "omitted keys keep their defaults";
    ASSERT_TRUE(h->target);
    EXPECT_EQ(h->target->name(), "Other");
    EXPECT_FALSE(h->target->activeSelf());
    EXPECT_EQ(h->buddy.get(), h->target->GetComponent<Holder>());
    EXPECT_EQ(h->buddy->awakeCount, 0) << "inactive objects wake on first activation";

    GameObject* b = engine->Instantiate(h->spawn, Vec3{0, 5, 0});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "Bullet(Clone)");
    EXPECT_EQ(b->GetComponent<Holder>()->count, 7);
    EXPECT_EQ(b->GetComponent<Holder>()->awakeCount, 1);

    std::string err;
    // The path goes through the list by index, so wheels.1 is the second wheel, whose motor the
    // file switched off. Values come back as JSON text, which is why the enum below still has its
    // quotes.
    EXPECT_EQ(*data::ReadField(h, "wheels.1.motor"), "false");
    EXPECT_EQ(*data::ReadField(h, "mood"), "\"angry\"");
    EXPECT_FALSE(data::ReadField(h, "wheels.5.motor", &err));
    EXPECT_NE(err.find("out of range"), std::string::npos);

    // Writes from automation are range-checked as strictly as files.
    for (auto [field, value] : {std::pair{"count", "4294967301"}, {"count", "1e30"}, {"count", "1.5"},
                                {"speed", "1e39"}, {"speed", "1e400"}, {"speed", "[1"}}) {
        SCOPED_TRACE(std::string(field) + " = " + value);
        // 4294967301 is 2^32 + 5 and would wrap to 5, the value count already holds, so only the
        // returned false can show that it was refused. 1e39 is too large for a float, 1e400 even
        // for a double, and "[1" is not complete JSON.
        EXPECT_FALSE(data::WriteField(h, field, value, &err));
    }
    EXPECT_EQ(h->count, 5);
    // The lowest int must still be accepted, so the range check includes its ends.
    EXPECT_TRUE(data::WriteField(h, "count", "-2147483648", &err)) << err;
    EXPECT_EQ(h->count, -2147483648);
}

TEST_F(LoaderTest, BadDataNamesFileJsonPathAndReasonAndLoadsNothing) {
    struct Case {
        const char* scene;
        const char* path;
        const char* reason;
    };
    // Several numbers are picked so that a careless cast would give a legal value: layer
    // 4294967301 would wrap to 5, and mood 4294967297 to 1, which is angry. Each case therefore
    // proves that the range is checked before the value is narrowed.
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "objects[0].components[0].type",
         "unknown component type \"Nope\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "cuont": 1}]}]})",
         "objects[0].components[0].cuont", "unknown field \"cuont\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": "five"}]}]})",
         "objects[0].components[0].count", "expected an integer, found a string"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": 1.5}]}]})",
         "objects[0].components[0].count", "expected an integer"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "mood": "sad"}]}]})",
         "objects[0].components[0].mood", "\"sad\" is not a Mood"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": {"object": "B/C"}}]}]})",
         "objects[0].components[0].target.object", "dangling reference"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "buddy": {"object": "A/K"}}]},
                         {"name": "Z"}]})",
         "objects[0].components[0].buddy.object", "dangling reference"},
        {R"({"objects": [{"name": "A", "children": [{"name": "K"}],
             "components": [{"type": "Holder", "buddy": {"object": "A/K"}}]}]})",
         "objects[0].components[0].buddy", "has no component Holder"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "spawn": "template:Missing"}]}]})",
         "objects[0].components[0].spawn", "template file not found"},
        {R"({"objects": [{"name": "A", "colour": 3}]})", "objects[0].colour", "unknown key"},
        {R"({"objects": [{"name": "A", "transform": {"position": [1, 2]}}]})", "objects[0].transform.position",
         "expected an array of 3 numbers"},
        {R"({"objects": [{"name": "A",)", "line 1", "invalid JSON"},
        // Values the JSON library would wrap, round or overflow.
        {R"({"objects": [{"name": "A", "transform": {"position": [1e400, 0, 0]}}]})", "line 1", "number too large"},
        {R"({"objects": [{"name": "A", "transform": {"position": [1e300, 0, 0]}}]})",
         "objects[0].transform.position[0]", "number out of range"},
        {R"({"objects": [{"name": "A", "layer": 4294967301}]})", "objects[0].layer", "layer must be 0..31"},
        {R"({"objects": [{"name": "A", "layer": 18446744073709551615}]})", "objects[0].layer", "layer must be 0..31"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "mood": 4294967297}]}]})",
         "objects[0].components[0].mood", "enum value out of range"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": 1e39}]}]})",
         "objects[0].components[0].speed", "number out of range"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": 1e30}]}]})",
         "objects[0].components[0].count", "integer out of range"},
        {R"({"objects": [{"name": "A", "name": "B"}]})", "objects[0].name", "duplicate key \"name\""},
        // A component reference that names a type the object lacks binds to nothing else.
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "buddy": {"object": "B", "component": "Reloader"}}]},
                         {"name": "B", "components": [{"type": "Holder"}]}]})",
         "objects[0].components[0].buddy", "has no component Reloader"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "buddy": {"object": "A", "component": "Nope"}}]}]})",
         "objects[0].components[0].buddy.component", "unknown component type \"Nope\""},
    };
    // Something is loaded first: a failed load must leave it untouched.
    Write("scenes/Second.json", R"({"objects": [{"name": "Keeper"}]})");
    // Second stays the loaded scene through the whole loop, because every load of Main below is
    // meant to fail.
    engine->LoadScene("Second");
    for (const Case& c : cases) {
        std::string e = LoadError(c.scene);
        SCOPED_TRACE(c.scene);
        EXPECT_NE(e.find("Main.json"), std::string::npos) << e;
        EXPECT_NE(e.find(c.path), std::string::npos) << e;
        EXPECT_NE(e.find(c.reason), std::string::npos) << e;
        EXPECT_NE(engine->Find("Keeper"), nullptr) << "nothing half-loads";
        // Each scene in the table has an object named A, so finding one would mean that part of a
        // refused scene was kept.
        EXPECT_EQ(engine->Find("A"), nullptr);
    }
}

TEST_F(LoaderTest, BadTemplateNamedByTheSceneThatUsesIt) {
    Write("templates/Broken.json", R"({"name": "Broken", "components": [{"type": "Holder", "speed": true}]})");
    // The scene does not place Broken; a field merely refers to it. The error must still come up
    // when the scene loads and not at the first spawn.
    std::string e = LoadError(R"({"objects": [{"name": "A", "components": [{"type": "Holder", "spawn": "template:Broken"}]}]})");
    EXPECT_NE(e.find("Broken.json"), std::string::npos) << e;
    EXPECT_NE(e.find("speed"), std::string::npos) << e;
    EXPECT_NE(e.find("expected a number"), std::string::npos) << e;
}

TEST_F(LoaderTest, TemplateErrorsNameThePlacingSceneAndExplodingNestingIsRefused) {
    Write("templates/Broken.json", R"({"name": "Broken", "components": [{"type": "Holder", "speed": true}]})");
    std::string e = LoadError(R"({"objects": [{"name": "A"}, {"template": "template:Broken"}]})");
    // Here the scene places the template itself, and the message chains both locations: where the
    // scene uses it, then where inside the template the value is wrong.
    EXPECT_NE(e.find("Main.json: at objects[1].template: in template \"Broken\""), std::string::npos) << e;
    EXPECT_NE(e.find("Broken.json: at components[0].speed: expected a number"), std::string::npos) << e;

    // T0 places three copies of T1, which places three of T2 ... 3^12 objects in all.
    for (int i = 0; i < 12; ++i) {
        // Builds {"template": "template:T1"} for i = 0. The raw strings hold the quotes and braces
        // around the number.
        std::string next = R"({"template": "template:T)" + std::to_string(i + 1) + R"("})";
        Write("templates/T" + std::to_string(i) + ".json",
              R"({"name": "n", "children": [)" + next + "," + next + "," + next + "]}");
    }
    Write("templates/T12.json", R"({"name": "leaf"})");
    // Thirteen tiny files stand for 531441 leaves at the bottom level alone, so the limit has to
    // be applied while the templates expand, not to the file size.
    e = LoadError(R"({"objects": [{"template": "template:T0"}]})");
    EXPECT_NE(e.find("more than 100000 objects"), std::string::npos) << e;

    // Deep hierarchies are refused by the parser before any recursion can use up the stack.
    std::string deep = R"({"objects": [)";
    // Each round opens an object and an array, so the text reaches about 24000 levels, far past
    // the 256 the parser allows.
    for (int i = 0; i < 12000; ++i) deep += R"({"name": "a", "children": [)";
    for (int i = 0; i < 12000; ++i) deep += "]}";
    deep += "]}";
    e = LoadError(deep);
    EXPECT_NE(e.find("nested deeper than"), std::string::npos) << e.substr(0, 300);
    // A path that spelled out thousands of levels would make the message itself enormous.
    EXPECT_LT(e.size(), 1000u) << "the message stays short";
}

TEST_F(LoaderTest, CloneRemapsInternalReferencesAndKeepsExternalOnes) {
    // Car and Wheel refer to each other, so the clone needs links in both directions, while the
    // reference to Outside leaves the cloned tree.
    Write("scenes/Main.json", R"({"objects": [
      {"name": "Outside"},
      {"name": "Car", "components": [{"type": "Holder", "target": {"object": "Car/Wheel"},
                                      "buddy": {"object": "Car/Wheel"},
                                      "wheels": [{"visual": {"object": "Outside"}}]}],
       "children": [{"name": "Wheel", "components": [{"type": "Holder", "target": {"object": "Car"}}]}]}]})");
    engine->LoadScene("Main");
    GameObject* car = engine->Find("Car");
    GameObject* clone = engine->Instantiate(car, Vec3{10, 0, 0});
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name(), "Car(Clone)");
    auto* h = clone->GetComponent<Holder>();
    // Looked up below the clone's own transform, because a search by name across the scene could
    // return the original wheel.
    GameObject* cloneWheel = clone->transform()->Find("Wheel")->gameObject();
    EXPECT_EQ(h->target.get(), cloneWheel) << "inside the tree: remapped";
    EXPECT_EQ(h->buddy.get(), cloneWheel->GetComponent<Holder>());
    EXPECT_EQ(cloneWheel->GetComponent<Holder>()->target.get(), clone);
    EXPECT_EQ(h->wheels[0].visual->gameObject()->name(), "Outside") << "outside the tree: kept";
    EXPECT_NEAR(clone->transform()->position().x, 10, 1e-5);
    // The source already stands at 1 from the scene load. A copied counter would read 2 here, so 1
    // means the clone started at zero and woke once.
    EXPECT_EQ(h->awakeCount, 1);
}

TEST_F(LoaderTest, AsyncLoadReportsProgressAndBuildIndex) {
    Write("scenes/Main.json", R"({"objects": [{"name": "First"}]})");
    Write("scenes/Second.json", R"({"objects": [{"name": "Next", "components": [{"type": "Holder"}]}]})");
    engine->LoadScene("Main");
    int loadedIndex = -1;
    engine->sceneLoaded().Add([&](Scene*, int idx) { loadedIndex = idx; });
    auto op = engine->LoadSceneAsync("Second");
    // Starts below zero so that a first report of 0 passes the check that progress never goes
    // back.
    float last = -1;
    int frames = 0;
    // The cap of 20 frames turns a load that never finishes into a failed check instead of an
    // endless loop.
    while (!op->isDone && frames < 20) {
        engine->Step();
        EXPECT_GE(op->progress, last);
        last = op->progress;
        ++frames;
    }
    EXPECT_TRUE(op->isDone);
    EXPECT_TRUE(op->error.empty());
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_GT(frames, 1) << "spread over frames";
    EXPECT_EQ(loadedIndex, 1);
    // One more frame is allowed after isDone before the old scene's objects must be gone.
    engine->Step();
    EXPECT_EQ(engine->Find("First"), nullptr);
    EXPECT_NE(engine->Find("Next"), nullptr);
    EXPECT_EQ(engine->activeScene()->name, "Second");
}

TEST_F(LoaderTest, DontDestroyOnLoadKeepsObjectAcrossLoads) {
    Write("scenes/Main.json", R"({"objects": [{"name": "Music"}, {"name": "Level"}]})");
    Write("scenes/Second.json", R"({"objects": [{"name": "Other"}]})");
    engine->LoadScene("Main");
    // The mark has to be set before the next load; Level, left unmarked, shows what happens
    // otherwise.
    engine->DontDestroyOnLoad(engine->Find("Music"));
    engine->LoadScene("Second");
    EXPECT_NE(engine->Find("Music"), nullptr);
    EXPECT_EQ(engine->Find("Level"), nullptr);
}

TEST_F(LoaderTest, ReloadFromInsideAnUpdateSwapsTheSceneAtTheFrameEnd) {
    Write("scenes/Main.json", R"({"objects": [{"name": "R", "components": [{"type": "Reloader"}]},
                                               {"name": "Other", "components": [{"type": "Holder"}]}]})");
    // The counter is static, so a repeated run in one process would start past 2 and never reload.
    Reloader::updates = 0;
    engine->LoadScene("Main");
    // A Ref tests false once its object is destroyed, whereas a raw pointer would be left dangling
    // after the reload.
    Ref<GameObject> first(engine->Find("Other"));
    engine->StepFrames(2);  // the second Update reloads
    EXPECT_FALSE(first) << "the old objects are gone after the frame";
    ASSERT_NE(engine->Find("Other"), nullptr);
    // Exactly one Holder means that the old scene left and the new one was loaded a single time.
    EXPECT_EQ(engine->FindObjectsOfType<Holder>().size(), 1u);
    engine->StepFrames(3);
    EXPECT_EQ(engine->scenes().size(), 1u) << "the unloaded scene is dropped";
    EXPECT_EQ(engine->activeScene()->name, "Main");
}

TEST_F(LoaderTest, AWakingSceneAlreadySeesItsLaterObjects) {
    Write("scenes/Main.json", R"({"objects": [{"name": "First", "components": [{"type": "EarlyFinder"}]},
        {"name": "Later", "children": [{"name": "Child", "components": [{"type": "Holder"}]}]}]})");
    // Cleared because static flags from an earlier run could hide a failed lookup.
    EarlyFinder::sawByType = EarlyFinder::sawByName = false;
    engine->LoadScene("Main");
    EXPECT_TRUE(EarlyFinder::sawByType);
    EXPECT_TRUE(EarlyFinder::sawByName);
    // Being found before its turn to wake must not make the Holder wake twice.
    EXPECT_EQ(engine->FindObjectOfType<Holder>()->awakeCount, 1);
}
