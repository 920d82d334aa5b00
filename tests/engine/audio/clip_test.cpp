/*
 * Checks sound clips from raw samples to the cache that serves them by name. Clips are built from
 * floats or 16-bit values, which are brought into the range -1 to 1, and converted back. WAV data
 * is built in memory byte by byte or written to a temporary file, then parsed into mono clips or
 * refused with a message. The cache tests count how often a generator runs, because creation must
 * wait for the first request and happen once.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "engine/audio/clip.h"

namespace wt {
namespace {

TEST(AudioClip, LengthAndPcmConversion) {
    // Samples are divided by 32768: 16384 becomes 0.5 and -32768 exactly -1. The largest value,
    // 32767, stays just below 1.
    const int16_t pcm[] = {0, 16384, -32768, 32767};
    ClipPtr c = AudioClip::FromPcm16("pcm", pcm, 8000);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "pcm");
    EXPECT_EQ(c->sampleCount(), 4);
    EXPECT_FLOAT_EQ(c->length(), 4.0f / 8000.0f);
    EXPECT_FLOAT_EQ(c->samples()[1], 0.5f);
    EXPECT_FLOAT_EQ(c->samples()[2], -1.0f);
    std::vector<int16_t> back = c->ToPcm16();
    // A difference of one step is allowed for rounding on the way to float and back.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i], pcm[i], 1) << i;
    // The flag gives the samples in reverse order. They are compared with the forward conversion
    // and not with the input, so rounding doesn't matter.
    std::vector<int16_t> rev = c->ToPcm16(true);
    EXPECT_EQ(rev.front(), back.back());
    EXPECT_EQ(rev.back(), back.front());
}

TEST(AudioClip, BadSamplesAreTamedAndBadRatesRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN becomes silence, and values beyond the range are cut to the nearer end; 0.25 must pass
    // unchanged.
    ClipPtr c = AudioClip::FromFloat("f", {nan, 3.0f, -7.0f, 0.25f}, 22050);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->samples()[0], 0.0f);
    EXPECT_EQ(c->samples()[1], 1.0f);
    EXPECT_EQ(c->samples()[2], -1.0f);
    EXPECT_EQ(c->samples()[3], 0.25f);

    // 999 lies just below the 1000 Hz that other clips here use, so it tests the lower edge. The
    // error must name both the clip and the rate.
    for (int rate : {0, -44100, 999, 192001}) {
        std::string error;
        EXPECT_FALSE(AudioClip::FromFloat("bad", {0.0f}, rate, &error)) << rate;
        EXPECT_NE(error.find("'bad'"), std::string::npos) << error;
        EXPECT_NE(error.find(std::to_string(rate)), std::string::npos) << error;
    }
}

// Builds a WAV file in memory.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& data) {
    std::vector<uint8_t> w;
    // WAV numbers are little-endian, so the low byte goes first: 8000 is 0x1F40 and is written as
    // 40 1F 00 00.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes, so a 44-byte header counts as
    // 36 plus the data.
    u32(uint32_t(36 + data.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    // Bytes per second, then bytes per frame on the next line: 8000 Hz stereo at 16 bits gives
    // 32000 and 4.
    u32(rate * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    tag("data");
    u32(uint32_t(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

TEST(Wav, WriteThenReadGivesTheSameClip) {
    std::vector<float> s(1000);
    // The peak of 0.8 stays clear of full scale, so clipping can't add to the error measured
    // below.
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.8f * std::sin(float(i) * 0.05f);
    ClipPtr c = AudioClip::FromFloat("sine", s, 11025);
    auto path = std::filesystem::temp_directory_path() /
                ("wt_audio_roundtrip_" + std::to_string(::getpid()) + ".wav");
    std::string error;
    ASSERT_TRUE(WriteWav(*c, path.string(), &error)) << error;
    ClipPtr back = ReadWav(path.string(), "back", &error);
    // The file is removed before the result is checked, so a failed read doesn't leave it behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->sampleRate(), 11025);
    ASSERT_EQ(back->sampleCount(), c->sampleCount());
    // Storing 16 bits rounds to the nearest step of 1/32768, so the error is at most half a step,
    // plus a little for float arithmetic.
    for (size_t i = 0; i < s.size(); ++i) ASSERT_NEAR(back->samples()[i], c->samples()[i], 0.5 / 32768 + 1e-7) << i;
}

TEST(Wav, FormatsAndDownmix) {
    // Stereo 16-bit: left 0.5, right -0.25 mixes to 0.125.
    auto stereo = Wav(1, 2, 8000, 16, {0x00, 0x40, 0x00, 0xE0});
    ClipPtr c = ParseWav(stereo, "s", "mem");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->sampleCount(), 1);
    EXPECT_NEAR(c->samples()[0], 0.125f, 1e-6);

    // 8-bit WAV samples are unsigned with silence at 128, so 0 maps to (0 - 128) / 128 = -1.
    auto u8 = Wav(1, 1, 8000, 8, {0, 128, 255});
    c = ParseWav(u8, "u8", "mem");
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->samples()[0], -1.0f, 1e-6);
    EXPECT_NEAR(c->samples()[1], 0.0f, 1e-6);

    float half = 0.5f;
    std::vector<uint8_t> fbytes(4);
    std::memcpy(fbytes.data(), &half, 4);
    // Format code 3 marks floating-point samples, while 1 marks integer PCM.
    c = ParseWav(Wav(3, 1, 48000, 32, fbytes), "f32", "mem");
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->samples()[0], 0.5f);

    // The low byte comes first, so this is 0xC00000. With its sign bit extended it is -4194304,
    // and divided by 8388608 it gives -0.5.
    c = ParseWav(Wav(1, 1, 8000, 24, {0x00, 0x00, 0xC0}), "s24", "mem");
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->samples()[0], -0.5f, 1e-6);
}

TEST(Wav, BadFilesAreRefusedWithPlaceAndReason) {
    auto good = Wav(1, 1, 8000, 16, {1, 0, 2, 0});
    auto truncatedFmt = good;
    // The first 12 bytes are the RIFF header and the next 8 the chunk header, so 24 leaves just 4
    // of the 16 format bytes.
    truncatedFmt.resize(24);
    auto noData = good;
    // 12 + 8 + 16 = 36 ends the file exactly after the format chunk, before the data tag.
    noData.resize(36);
    auto overlong = good;
    // Byte 16 is the low byte of the format chunk's size, so the claim goes from 16 to 255 in a
    // 48-byte file.
    overlong[16] = 0xFF;  // the fmt chunk claims more bytes than the file has
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* reason; };
    const Case cases[] = {
        {"empty", {}, "not a RIFF/WAVE"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a RIFF/WAVE"},
        {"truncated fmt", truncatedFmt, "truncated fmt"},
        {"no data", noData, "no data chunk"},
        {"overlong chunk", overlong, "runs past the end"},
        {"12-bit", Wav(1, 1, 8000, 12, {0, 0}), "unsupported sample format"},
        {"a-law", Wav(6, 1, 8000, 8, {0, 0}), "unsupported sample format"},
        {"no channels", Wav(1, 0, 8000, 16, {0, 0}), "channel count"},
        {"low rate", Wav(1, 1, 10, 16, {0, 0}), "sample rate"},
        {"high rate", Wav(1, 1, 1000000, 16, {0, 0}), "sample rate"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseWav(c.bytes, "x", "clips/x.wav", &error)) << c.what;
        // Searching backwards from position 0 can match only at the start, so this requires the
        // message to begin with the given path.
        EXPECT_EQ(error.rfind("clips/x.wav: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(ReadWav("/nonexistent/dir/none.wav", "none", &error));
    EXPECT_NE(error.find("/nonexistent/dir/none.wav"), std::string::npos);
}

TEST(ClipCache, GeneratesOnceOnFirstUse) {
    ClipCache cache;
    int calls = 0;
    cache.AddGenerator("tone", [&] {
        ++calls;
        return AudioClip::FromFloat("tone", std::vector<float>(100, 0.1f), 1000);
    });
    cache.AddGenerator("broken", [&] {
        ++calls;
        return ClipPtr{};
    });
    // A registered generator makes the name known without running it.
    EXPECT_TRUE(cache.Has("tone"));
    EXPECT_FALSE(cache.IsGenerated("tone"));
    EXPECT_EQ(calls, 0);
    ClipPtr a = cache.Get("tone");
    ClipPtr b = cache.Get("tone");
    ASSERT_TRUE(a);
    // The same pointer comes back, so the second request was served from the cache.
    EXPECT_EQ(a, b);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(cache.Get("broken"));
    EXPECT_FALSE(cache.Get("broken"));  // a failed generator is not retried
    // One run for the tone and one for the failed generator.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(cache.Get("missing"));
    EXPECT_FALSE(cache.Has("missing"));

    ClipPtr other = AudioClip::FromFloat("tone2", {0.5f}, 1000);
    // Adding replaces the generated clip. The cache goes by the key given here, not by the clip's
    // own name, "tone2".
    cache.Add("tone", other);
    EXPECT_EQ(cache.Get("tone"), other);
    // The names come sorted, and a name whose generator failed is still listed.
    EXPECT_EQ(cache.Names(), (std::vector<std::string>{"broken", "tone"}));
    cache.Remove("tone");
    EXPECT_FALSE(cache.Has("tone"));
    EXPECT_EQ(a->sampleCount(), 100);  // clips in use outlive the cache entry
    cache.Clear();
    EXPECT_TRUE(cache.Names().empty());
}

}  // namespace
}  // namespace wt
