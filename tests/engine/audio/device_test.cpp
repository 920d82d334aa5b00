#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/audio/audio_device.h"

namespace wt {
namespace {

// OpenAL Soft's "null" backend: a real OpenAL device that outputs nothing, so the device path
// runs the same on a build machine without a sound card. It must be chosen before OpenAL first
// starts, hence at load time.
[[maybe_unused]] const bool kNullDriver = [] {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    return true;
}();

constexpr double kFrame = 1.0 / 60.0;

AudioDeviceOptions Headless() {
    AudioDeviceOptions o;
    o.headless = true;
    return o;
}

AudioDeviceOptions Named(const char* name) {
    AudioDeviceOptions o;
    o.deviceName = name;
    return o;
}

ClipPtr ClipOf(double seconds) {
    return AudioClip::FromFloat("c", std::vector<float>(size_t(seconds * 8000), 0.3f), 8000);
}

std::unique_ptr<AudioDevice> OpenNullDevice() {
    auto d = std::make_unique<AudioDevice>(AudioDeviceOptions{});
    return d->silent() ? nullptr : std::move(d);
}

TEST(AudioDevice, HeadlessIsSilentAndStillAdvances) {
    AudioDevice device(Headless());
    EXPECT_TRUE(device.silent());
    EXPECT_NE(device.description().find("headless"), std::string::npos);
    Voice v;
    v.SetClip(ClipOf(0.5));
    v.SetPitch(2);
    v.Play();
    Voice* voices[] = {&v};
    int frames = 0;
    while (v.isPlaying() && frames < 100) {
        device.Update(kFrame, voices);
        ++frames;
    }
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(device.backendSourceCount(), 0);
}

TEST(AudioDevice, UnknownDeviceFallsBackToSilence) {
    AudioDevice device(Named("no such sound card"));
    EXPECT_TRUE(device.silent());
    EXPECT_NE(device.description().find("no such sound card"), std::string::npos);
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.Play();
    Voice* voices[] = {&v};
    device.Update(0.25, voices);
    EXPECT_NEAR(v.time(), 0.25, 1e-6);
}

TEST(AudioDevice, ListenerPauseFreezesAllButThoseThatIgnoreIt) {
    AudioDevice device(Headless());
    Voice music, ui;
    music.SetClip(ClipOf(1.0));
    ui.SetClip(ClipOf(1.0));
    ui.SetIgnoreListenerPause(true);
    music.Play();
    ui.Play();
    Voice* voices[] = {&music, &ui};
    device.listener().paused = true;
    device.Update(0.5, voices);
    EXPECT_FLOAT_EQ(music.time(), 0.0f);
    EXPECT_TRUE(music.isPlaying());  // frozen, not stopped
    EXPECT_NEAR(ui.time(), 0.5, 1e-6);
    device.listener().paused = false;
    device.Update(0.5, voices);
    EXPECT_NEAR(music.time(), 0.5, 1e-6);
}

// The same script of frames and calls gives the same logical state with and without a device.
TEST(AudioDevice, RealAndSilentDevicesAdvanceIdentically) {
    auto real = OpenNullDevice();
    if (!real) GTEST_SKIP() << "OpenAL's null output is not available";
    AudioDevice silent(Headless());
    ClipPtr clip = ClipOf(0.7), shot = ClipOf(0.2);
    auto run = [&](AudioDevice& device) {
        std::vector<float> trace;
        Voice a, b;
        a.SetClip(clip);
        a.SetLoop(true);
        a.SetSpatialBlend(1);
        a.SetPosition({3, 0, 4});
        b.SetClip(clip);
        b.SetPitch(-1.5f);
        a.Play();
        b.Play();
        Voice* voices[] = {&a, &b};
        for (int f = 0; f < 120; ++f) {
            if (f == 10) a.PlayOneShot(shot, 0.5f);
            if (f == 20) b.Pause();
            if (f == 30) b.Play();
            if (f == 40) a.SetPitch(-0.5f);
            if (f == 50) device.listener().paused = true;
            if (f == 55) device.listener().paused = false;
            if (f == 60) a.SetMute(true);
            device.Update(kFrame, voices);
            trace.push_back(a.time());
            trace.push_back(b.time());
            trace.push_back(a.isPlaying() + 2.0f * b.isPlaying() + 4.0f * float(a.oneShots().size()));
        }
        return trace;
    };
    EXPECT_EQ(run(*real), run(silent));
}

TEST(AudioDevice, BackendFollowsTheLogicalState) {
    auto device = OpenNullDevice();
    if (!device) GTEST_SKIP() << "OpenAL's null output is not available";
    device->listener().position = {0, 0, 0};
    Voice v;
    v.SetClip(ClipOf(2.0));
    v.SetVolume(0.5f);
    v.SetSpatialBlend(1);
    v.SetRolloffMode(RolloffMode::Linear);
    v.SetMinDistance(0);
    v.SetMaxDistance(20);
    v.SetPosition({10, 0, 0});  // to the right, half way to silence
    v.SetLoop(true);
    v.Play();
    Voice* voices[] = {&v};
    device->Update(kFrame, voices);
    auto info = device->backendPlayback(v.main().id);
    ASSERT_TRUE(info);
    EXPECT_EQ(device->backendSourceCount(), 1);
    EXPECT_NEAR(info->gain, 0.25f, 1e-6);
    EXPECT_FALSE(info->reversed);
    EXPECT_TRUE(info->looping);
    EXPECT_NEAR(info->direction.x, 1.0f, 1e-5);  // +X is right in both frames

    // Ahead of the listener is -Z for the device.
    v.SetPosition({0, 0, 10});
    device->Update(kFrame, voices);
    EXPECT_NEAR(device->backendPlayback(v.main().id)->direction.z, -1.0f, 1e-5);
    // The listener turned right (+90 about Y) has the same source on its left.
    device->listener().rotation = Quat::Euler(0, 90, 0);
    device->Update(kFrame, voices);
    EXPECT_NEAR(device->backendPlayback(v.main().id)->direction.x, -1.0f, 1e-5);

    // A negative pitch plays the reversed copy at the positive rate.
    v.SetPitch(-2);
    device->Update(kFrame, voices);
    info = device->backendPlayback(v.main().id);
    EXPECT_TRUE(info->reversed);
    EXPECT_FLOAT_EQ(info->pitch, 2.0f);

    // Pause and pitch 0 hold the device's source; mute keeps it running at zero gain.
    v.Pause();
    device->Update(kFrame, voices);
    EXPECT_TRUE(device->backendPlayback(v.main().id)->paused);
    v.UnPause();
    v.SetPitch(0);
    device->Update(kFrame, voices);
    EXPECT_TRUE(device->backendPlayback(v.main().id)->paused);
    v.SetPitch(1);
    v.SetMute(true);
    device->Update(kFrame, voices);
    info = device->backendPlayback(v.main().id);
    EXPECT_FALSE(info->paused);
    EXPECT_EQ(info->gain, 0.0f);

    // One-shots get their own device source; stopping frees them all.
    v.SetMute(false);
    v.PlayOneShot(ClipOf(0.5), 0.5f);
    device->Update(kFrame, voices);
    EXPECT_EQ(device->backendSourceCount(), 2);
    v.Stop();
    device->Update(kFrame, voices);
    EXPECT_EQ(device->backendSourceCount(), 0);

    // A voice no longer passed in is no longer heard.
    v.Play();
    device->Update(kFrame, voices);
    EXPECT_EQ(device->backendSourceCount(), 1);
    device->Update(kFrame, {});
    EXPECT_EQ(device->backendSourceCount(), 0);
}

TEST(AudioDevice, MoreVoicesThanDeviceSourcesStayLogical) {
    auto device = OpenNullDevice();
    if (!device) GTEST_SKIP() << "OpenAL's null output is not available";
    ClipPtr clip = ClipOf(1.0);
    std::vector<Voice> voices(400);
    std::vector<Voice*> ptrs;
    for (Voice& v : voices) {
        v.SetClip(clip);
        v.Play();
        ptrs.push_back(&v);
    }
    for (int f = 0; f < 30; ++f) device->Update(kFrame, ptrs);
    EXPECT_GT(device->backendSourceCount(), 0);
    EXPECT_LE(device->backendSourceCount(), 256);
    for (const Voice& v : voices) {
        EXPECT_TRUE(v.isPlaying());
        EXPECT_NEAR(v.time(), 0.5, 1e-6);
    }
}

TEST(AudioDevice, ClipsComeAndGoWhileTheDeviceRuns) {
    auto device = OpenNullDevice();
    if (!device) GTEST_SKIP() << "OpenAL's null output is not available";
    Voice v;
    Voice* voices[] = {&v};
    // Fresh clips each round, released as soon as the voice lets go: their device buffers are
    // dropped and a new clip at a reused address gets its own buffer.
    for (int round = 0; round < 50; ++round) {
        v.SetClip(ClipOf(0.05 + 0.01 * (round % 5)));
        v.SetPitch(round % 2 ? -1.0f : 1.0f);
        v.Play();
        device->Update(kFrame, voices);
        auto info = device->backendPlayback(v.main().id);
        ASSERT_TRUE(info) << round;
        EXPECT_EQ(info->reversed, round % 2 == 1);
        v.SetClip(nullptr);
    }
    device->Update(kFrame, voices);
    EXPECT_EQ(device->backendSourceCount(), 0);
}

}  // namespace
}  // namespace wt
