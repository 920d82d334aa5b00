/*
 * Drives audio sources through a headless engine whose device is silent, so playback can be
 * measured by stepping frames instead of listening. The fixture builds a private assets folder,
 * starts an engine on it and registers two short clips. Tests then create sources, step the engine
 * at 60 frames per second and compare playback time, gain and source counts. The static Audio and
 * AudioListener calls act on the running engine's service, so the engine must exist before clips
 * are added. The last test opens a desktop engine instead and checks that the device follows the
 * sources.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_service.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

// At 1000 samples per second a length in seconds maps directly to a count: 0.5 s gives 500
// samples. Rounding keeps an inexact product from losing a sample to truncation.
ClipPtr ClipOf(double seconds, const char* name) {
    return AudioClip::FromFloat(name, std::vector<float>(size_t(std::lround(seconds * 1000)), 0.2f), 1000);
}

AssetRef ClipRef(const char* name) { return {"clip", name}; }

struct AudioSourceTest : ::testing::Test {
    fs::path dir;
    // Held by pointer so that a test can destroy the engine and start another within the same
    // test.
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        // The process id and the test name together keep parallel runs and neighbouring tests out
        // of each other's folders.
        dir = fs::temp_directory_path() /
              ("wt_audio_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "clips");
        // The index lists Main, but the scene file itself is written by the tests that load it.
        Write("scenes/index.json", R"({"scenes": ["Main"]})");
        EngineOptions o;
        o.assetsDir = dir.string();
        engine = std::make_unique<Engine>(o);
        data::ClearCaches();
        // The clips go in after the engine is built, because they are added to that engine's audio
        // service.
        Audio::AddClip("half", ClipOf(0.5, "half"));
        Audio::AddClip("one", ClipOf(1.0, "one"));
    }
    void TearDown() override {
        // The engine goes first, so it is not running on a folder that has been deleted.
        engine.reset();
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // call returns.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }

    AudioService& service() { return *engine->GetService<AudioService>(); }

    // Without a given object a new Speaker is created. With playOnAwake left true the returned
    // source is already playing, without a step.
    AudioSource* MakeSource(const char* clip, bool playOnAwake = true, GameObject* go = nullptr) {
        if (!go) go = engine->CreateObject("Speaker");
        // Set the fields before the source wakes, as a scene file does.
        auto detached = std::make_unique<AudioSource>();
        detached->clip = ClipRef(clip);
        detached->playOnAwake = playOnAwake;
        return static_cast<AudioSource*>(go->AddComponentPtr(std::move(detached)));
    }

    // Counts the step on which the source is first seen stopped, starting from 1. It gives -1 if
    // the limit is reached, so a sound that doesn't end fails the comparison instead of hanging
    // the test.
    int FramesUntilStopped(AudioSource* s, int limit = 10000) {
        for (int f = 1; f <= limit; ++f) {
            engine->Step();
            if (!s->isPlaying()) return f;
        }
        return -1;
    }
};

TEST_F(AudioSourceTest, ServiceIsSilentInHeadlessEngines) {
    EXPECT_TRUE(service().device().silent());
    EXPECT_EQ(Audio::Service(), &service());
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysAndTheClipEndsOnTime) {
    AudioSource* s = MakeSource("half");
    EXPECT_TRUE(s->isPlaying());
    // playingState is a field that has to agree with isPlaying(), both while the clip runs and
    // after it has ended.
    EXPECT_TRUE(s->playingState);
    s->pitch = 2;
    EXPECT_EQ(FramesUntilStopped(s), 15);  // 0.5 s at pitch 2: 0.25 s
    EXPECT_FALSE(s->playingState);

    AudioSource* quiet = MakeSource("half", false);
    EXPECT_FALSE(quiet->isPlaying());
    // The count covers sources that are attached and enabled, not just those that sound: one has
    // ended and the other did not start.
    EXPECT_EQ(service().sourceCount(), 2);
}

TEST_F(AudioSourceTest, PlaybackRunsInRealTimeWhileTheGameIsPaused) {
    AudioSource* s = MakeSource("one");
    // 30 frames are 0.5 s of real time but 0.5 * 0.001 = 0.0005 s of game time. The source must
    // follow the first clock.
    Time::SetTimeScale(0.001f);
    engine->StepFrames(30);
    EXPECT_NEAR(s->time(), 0.5, 1e-5);
    EXPECT_NEAR(engine->time().time, 0.0005, 1e-5);
}

TEST_F(AudioSourceTest, DisablingStopsAndEnablingReplays) {
    AudioSource* s = MakeSource("one");
    engine->StepFrames(20);
    s->gameObject()->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    s->Play();  // a disabled source does not play
    EXPECT_FALSE(s->isPlaying());
    // The source count is read after a step, once the service has had a frame in which to drop the
    // disabled source.
    engine->Step();
    EXPECT_EQ(service().sourceCount(), 0);

    s->gameObject()->SetActive(true);  // play on awake again, from the start
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    // This switches off the component while its object stays active, the other way in which a
    // source can be disabled.
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    // playOnAwake is consulted at the moment of enabling, so clearing it while the source is
    // disabled is enough to keep it quiet.
    s->playOnAwake = false;
    s->SetEnabled(true);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, FieldsTakeEffectAndComeBackTamed) {
    AudioSource* s = MakeSource("one");
    s->pitch = 10;
    s->volume = 1.5f;
    s->spatialBlend = -2;
    s->maxDistance = -1;
    // The out-of-range fields are written back during the step. The pitch of 10 becomes 3 before
    // playback moves on, so one frame advances 3/60 = 0.05 s and not 10/60.
    engine->Step();
    EXPECT_FLOAT_EQ(s->pitch, 3.0f);
    EXPECT_FLOAT_EQ(s->volume, 1.0f);
    EXPECT_FLOAT_EQ(s->spatialBlend, 0.0f);
    EXPECT_FLOAT_EQ(s->maxDistance, 0.0f);
    EXPECT_NEAR(s->time(), 3.0 / 60.0, 1e-6);
    // NaN can't be clamped to either end of a range, so the last good pitch, 3, comes back.
    s->pitch = NAN;
    engine->Step();
    EXPECT_FLOAT_EQ(s->pitch, 3.0f);

    s->loop = true;
    s->pitch = 1;
    // 120 frames are 2 s at pitch 1, twice the clip's length, so without looping the source would
    // have stopped.
    engine->StepFrames(120);
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioSourceTest, AssigningAnotherClipStopsTheSource) {
    // The music player switches tracks by assigning the clip and playing only if stopped.
    AudioSource* s = MakeSource("one");
    s->loop = true;
    engine->StepFrames(6);
    s->clip = ClipRef("one");  // the same: keeps playing
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1, 1e-6);
    s->clip = ClipRef("half");
    // There is no step between the assignment and this check, so the switch has to be visible at
    // once. Code that asks isPlaying() right after assigning relies on that.
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_EQ(s->clipData()->name(), "half");
    // An empty reference also counts as another clip: playback stops and no clip data is left.
    s->clip = {};
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(s->clipData());
}

TEST_F(AudioSourceTest, MutedSourcesPlayOnSilentlyAndResumeWhereTheyGot) {
    AudioSource* a = MakeSource("one");
    AudioSource* b = MakeSource("one");
    a->loop = b->loop = true;
    engine->StepFrames(6);
    for (AudioSource* s : {a, b}) s->mute = true;
    engine->StepFrames(12);
    for (AudioSource* s : {a, b}) {
        EXPECT_TRUE(s->isPlaying());
        // 6 frames before muting and 12 while muted make 18/60 = 0.3 s, so a muted source keeps
        // moving. Only its gain falls to zero.
        EXPECT_NEAR(s->time(), 0.3, 1e-6);
        EXPECT_EQ(s->voice().Gain(service().device().listener()), 0.0f);
        s->mute = false;
    }
    engine->Step();
    EXPECT_GT(a->voice().Gain(service().device().listener()), 0.0f);
}

TEST_F(AudioSourceTest, ReversingAPlayingSoundContinuesFromWhereItIs) {
    // The gate: pause, flip the pitch, play.
    AudioSource* s = MakeSource("one", false);
    s->Play();
    engine->StepFrames(24);  // 0.4 s in
    s->Pause();
    s->pitch = -1;
    // Play after Pause resumes at the held position instead of rewinding. At pitch -1 the 0.4 s
    // already played take 24 frames to run back to the start, where the source stops.
    s->Play();
    EXPECT_NEAR(s->time(), 0.4, 1e-6);
    EXPECT_EQ(FramesUntilStopped(s), 24);
    s->Play();  // from a stop, a negative pitch starts at the end
    EXPECT_NEAR(s->time(), 1.0, 1e-6);
}

TEST_F(AudioSourceTest, OneShotsByAssetName) {
    AudioSource* s = MakeSource("one", false);
    s->volume = 0.5f;
    s->PlayOneShot(ClipRef("half"), 0.5f);
    // The source's own clip was not started, so a running one-shot alone makes isPlaying() true.
    EXPECT_TRUE(s->isPlaying());
    ASSERT_EQ(s->voice().oneShots().size(), 1u);
    // The one-shot's scale multiplies the source's volume: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(s->voice().Gain(service().device().listener(), s->voice().oneShots()[0].volumeScale), 0.25f);
    // The length that counts is the one-shot's 0.5 s, or 30 frames, and not the 1 s of the
    // source's own clip.
    EXPECT_EQ(FramesUntilStopped(s), 30);
    s->PlayOneShot(ClipRef("no_such_clip"));  // nothing, and one log line
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, ListenerPauseAndVolumeAreGlobalAndResetWithTheEngine) {
    AudioSource* music = MakeSource("one");
    AudioSource* ui = MakeSource("one");
    ui->ignoreListenerPause = true;
    AudioListener::SetPause(true);
    AudioListener::SetVolume(0.25f);
    engine->StepFrames(30);
    EXPECT_TRUE(AudioListener::pause());
    // A global pause freezes the position but does not stop the source: it still reports playing
    // at time 0, while the source that ignores the pause reaches 0.5 s.
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FLOAT_EQ(music->time(), 0.0f);
    EXPECT_NEAR(ui->time(), 0.5, 1e-6);
    // The gain reflects the global volume alone; the pause does not bring it to zero.
    EXPECT_FLOAT_EQ(music->voice().Gain(service().device().listener()), 0.25f);
    // Volumes above 1 are cut to 1.
    AudioListener::SetVolume(7);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
    AudioListener::SetPause(false);
    engine->StepFrames(30);
    EXPECT_NEAR(music->time(), 0.5, 1e-6);

    AudioListener::SetPause(true);
    AudioListener::SetVolume(0.5f);
    // The old engine is destroyed before the new one is made. Assigning directly would construct
    // the second engine while the first was still alive.
    engine.reset();
    EngineOptions o;
    o.assetsDir = dir.string();
    engine = std::make_unique<Engine>(o);
    EXPECT_FALSE(AudioListener::pause());
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
}

TEST_F(AudioSourceTest, SoundsAreHeardFromTheLatestListener) {
    GameObject* speaker = engine->CreateObject("Speaker");
    speaker->transform()->SetPosition({0, 0, 40});
    AudioSource* s = MakeSource("one", true, speaker);
    // Fully spatial with linear rolloff from 0 to 50, the gain is 1 - distance / 50, which makes
    // the expected numbers below easy to derive.
    s->spatialBlend = 1;
    s->rolloffMode = RolloffMode::Linear;
    s->minDistance = 0;
    s->maxDistance = 50;
    // A lambda, so that the listener and the voice are read afresh at each call, after the step
    // that updated them.
    auto gain = [&] { return s->voice().Gain(service().device().listener()); };

    engine->Step();  // no listener: heard from the origin, 40 m away
    EXPECT_NEAR(gain(), 0.2f, 1e-5);

    GameObject* cam = engine->CreateObject("Camera");
    cam->transform()->SetPosition({0, 0, 30});
    cam->AddComponent<AudioListener>();
    GameObject* cam2 = engine->CreateObject("Camera2");
    cam2->transform()->SetPosition({0, 0, 15});
    cam2->AddComponent<AudioListener>();
    engine->Step();
    // The listener added last wins. From z = 15 the speaker at 40 is 25 away, giving 0.5; the
    // first camera at z = 30 would have given 0.8.
    EXPECT_EQ(service().listener()->gameObject(), cam2);
    EXPECT_NEAR(gain(), 0.5f, 1e-5);

    cam2->SetActive(false);  // back to the other camera
    speaker->transform()->SetPosition({0, 0, 35});  // the source follows its object
    engine->Step();
    // With the first camera at z = 30 in charge again and the speaker moved to 35, the distance is
    // 5 and the gain 1 - 5/50 = 0.9.
    EXPECT_NEAR(gain(), 0.9f, 1e-5);
}

TEST_F(AudioSourceTest, ScenesReferToClipsAsAssets) {
    // Neither clip is added by the fixture or written as a file, so both references must resolve
    // to clips that the engine itself provides.
    Write("scenes/Main.json", R"({"objects": [
      {"name": "Car", "components": [
        {"type": "AudioSource", "clip": "asset:clip/engine", "loop": true, "volume": 0.4,
         "pitch": 1.5, "spatialBlend": 1, "rolloffMode": "Linear", "maxDistance": 50}]},
      {"name": "Menu", "components": [
        {"type": "AudioSource", "clip": "asset:clip/music_menu", "playOnAwake": false}]}]})");
    engine->LoadScene("Main");
    auto* car = engine->Find("Car")->GetComponent<AudioSource>();
    ASSERT_TRUE(car);
    EXPECT_TRUE(car->isPlaying());
    EXPECT_EQ(car->rolloffMode, RolloffMode::Linear);
    ASSERT_TRUE(car->clipData());
    // Comparing the pointers shows that the source shares the clip held by the service instead of
    // having its own copy.
    EXPECT_EQ(car->clipData(), Audio::GetClip("engine"));
    EXPECT_EQ(car->clipData()->name(), "engine");
    auto* menu = engine->Find("Menu")->GetComponent<AudioSource>();
    EXPECT_FALSE(menu->isPlaying());

    engine->StepFrames(10);
    EXPECT_EQ(*data::ReadField(car, "isPlaying"), "true");
    // 10 frames at pitch 1.5 move the position by 10 * 1.5 / 60 = 0.25 s. Fields are read and
    // written as text, hence the conversion.
    EXPECT_NEAR(std::stof(*data::ReadField(car, "time")), 10 * 1.5 / 60.0, 1e-5);
    std::string error;
    ASSERT_TRUE(data::WriteField(car, "time", "0.75", &error)) << error;
    EXPECT_NEAR(car->time(), 0.75, 1e-6);  // writing the time seeks
}

TEST_F(AudioSourceTest, BadClipReferencesAreRejectedWhenTheSceneLoads) {
    struct Case { const char* clip; const char* reason; };
    // The cases cover an unknown name, an unknown kind, and a name that climbs out of the clip
    // folder, which is reported as missing too.
    for (Case c : {Case{"asset:clip/no_such_clip", "missing asset \"clip/no_such_clip\""},
                   Case{"asset:sound/engine", "unknown asset kind \"sound\""},
                   Case{"asset:clip/../scenes/index", "missing asset"}}) {
        Write("scenes/Main.json", std::string(R"({"objects": [{"name": "A", "components": [
            {"type": "AudioSource", "clip": ")") + c.clip + R"("}]}]})");
        // Loading must throw, and the message must give both the reason and the scene file, so
        // that the bad reference can be found. The same engine is used for each case, so a failed
        // load must leave it able to try another.
        try {
            engine->LoadScene("Main");
            ADD_FAILURE() << c.clip << " loaded";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Main.json"), std::string::npos) << e.what();
        }
    }
}

TEST_F(AudioSourceTest, WavFilesInTheAssetsOverrideAndBadOnesAreReported) {
    ClipPtr custom = ClipOf(0.3, "beep");
    // The file is written before the clip is first asked for, and 0.3 s at 1000 Hz gives the 300
    // samples checked below.
    ASSERT_TRUE(WriteWav(*custom, (dir / "clips" / "beep.wav").string()));
    Write("clips/broken.wav", "RIFF....WAVEjunk");
    ClipPtr beep = Audio::GetClip("beep");
    ASSERT_TRUE(beep);
    EXPECT_EQ(beep->sampleRate(), 1000);  // the file, not the synthesised beep
    EXPECT_EQ(beep->sampleCount(), 300);

    std::string log;
    Log::SetCapture(&log);
    // The clip is asked for twice to show that a failed load is remembered. The first and last
    // mention of the file in the log must be the same one.
    EXPECT_FALSE(Audio::GetClip("broken"));
    EXPECT_FALSE(Audio::GetClip("broken"));
    Log::SetCapture(nullptr);
    EXPECT_NE(log.find("broken.wav"), std::string::npos) << log;
    EXPECT_EQ(log.find("broken.wav"), log.rfind("broken.wav")) << "reported once: " << log;

    // A clip added by name later is found.
    Audio::AddClip("broken", ClipOf(0.1, "broken"));
    EXPECT_TRUE(Audio::GetClip("broken"));
}

TEST_F(AudioSourceTest, DestroyedAndClonedSources) {
    AudioSource* s = MakeSource("one");
    s->loop = true;
    s->volume = 0.3f;
    engine->StepFrames(10);
    // The original is 10 frames in, so a clone that copied the playback position would not start
    // at 0. Settings such as the volume are copied.
    GameObject* clone = engine->Instantiate(s->gameObject());
    auto* c = clone->GetComponent<AudioSource>();
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->volume, 0.3f);
    EXPECT_TRUE(c->isPlaying());  // play on awake, from the start
    EXPECT_FLOAT_EQ(c->time(), 0.0f);
    EXPECT_EQ(service().sourceCount(), 2);

    Destroy(s->gameObject());
    // The destroyed source is counted out after a step, and the further step shows that the
    // service runs on with the clone alone.
    engine->Step();
    EXPECT_EQ(service().sourceCount(), 1);
    engine->Step();
    EXPECT_TRUE(c->isPlaying());
}

TEST_F(AudioSourceTest, OperationsAreReachableByName) {
    AudioSource* s = MakeSource("one", false);
    // A delay of 0.5 s falls due on frame 30, so 29 frames must leave the source silent. The stop
    // after 0.1 s takes 6 frames.
    s->Invoke("Play", 0.5f);
    engine->StepFrames(29);
    EXPECT_FALSE(s->isPlaying());
    engine->Step();
    EXPECT_TRUE(s->isPlaying());
    s->Invoke("Stop", 0.1f);
    engine->StepFrames(6);
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace
}  // namespace wt

namespace wt {
namespace {

// A desktop engine opens the sound device (here OpenAL's null output, chosen in device_test.cpp)
// and the device follows the sources.
TEST(AudioServiceDevice, DesktopEngineDrivesTheDevice) {
    EngineOptions o;
    o.headless = false;
    Engine engine(o);
    AudioService* service = engine.GetService<AudioService>();
    ASSERT_TRUE(service);
    // A machine without a usable sound output gets the silent device, and then there is no backend
    // to examine.
    if (service->device().silent()) GTEST_SKIP() << "no OpenAL output: " << service->device().description();
    Audio::AddClip("blip", ClipOf(0.1, "blip"));
    GameObject* go = engine.CreateObject("Speaker");
    // The source is added without a clip, so it has nothing to play on awake and needs the
    // explicit Play() below.
    auto* s = go->AddComponent<AudioSource>();
    s->clip = ClipRef("blip");
    s->Play();
    engine.Step(1.0f / 60);
    EXPECT_EQ(service->device().backendSourceCount(), 1);
    // The device is asked by the id of the source's main voice, which links the backend's playback
    // to this source.
    auto info = service->device().backendPlayback(s->voice().main().id);
    ASSERT_TRUE(info);
    EXPECT_FLOAT_EQ(info->gain, 1.0f);
    // The clip lasts 6 frames. With the step above this makes 7, enough for it to end and for the
    // device to release its backend source.
    for (int i = 0; i < 6; ++i) engine.Step(1.0f / 60);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(service->device().backendSourceCount(), 0);
}

}  // namespace
}  // namespace wt
