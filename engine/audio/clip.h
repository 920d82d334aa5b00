// Sound clips: mono PCM held as floats in [-1, 1], and a cache of clips by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wt {

class AudioClip {
public:
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 192000;

    // Builds a clip from mono samples. Samples are clamped to [-1, 1]; non-finite ones become 0.
    // Returns null (and the reason in *error) for a sample rate outside the supported range.
    static std::shared_ptr<const AudioClip> FromFloat(std::string name, std::vector<float> samples,
                                                      int sampleRate, std::string* error = nullptr);
    static std::shared_ptr<const AudioClip> FromPcm16(std::string name,
                                                      std::span<const int16_t> samples,
                                                      int sampleRate, std::string* error = nullptr);

    const std::string& name() const { return name_; }
    int sampleRate() const { return sampleRate_; }
    int64_t sampleCount() const { return static_cast<int64_t>(samples_.size()); }
    // Length in seconds.
    float length() const { return static_cast<float>(lengthSeconds()); }
    double lengthSeconds() const {
        return static_cast<double>(samples_.size()) / static_cast<double>(sampleRate_);
    }
    std::span<const float> samples() const { return samples_; }
    // The samples as 16-bit PCM, as the sound device takes them.
    std::vector<int16_t> ToPcm16(bool reversed = false) const;

private:
    AudioClip(std::string name, std::vector<float> samples, int sampleRate);
    std::string name_;
    std::vector<float> samples_;
    int sampleRate_ = 22050;
};

using ClipPtr = std::shared_ptr<const AudioClip>;

// Writes a clip as a 16-bit mono WAV file. False (reason in *error) when the file cannot be written.
bool WriteWav(const AudioClip& clip, const std::string& path, std::string* error = nullptr);
// Reads a PCM WAV file (8/16/24/32-bit integer or 32-bit float; channels are mixed down to mono).
// Null, with "path: reason" in *error, for a missing, truncated or unsupported file.
ClipPtr ReadWav(const std::string& path, std::string name, std::string* error = nullptr);
// The same from bytes already in memory; `where` names the source in error messages.
ClipPtr ParseWav(std::span<const uint8_t> bytes, std::string name, const std::string& where,
                 std::string* error = nullptr);

// Clips by name. A name can be registered with a generator that runs on first use, so
// procedurally made clips cost nothing until something plays them.
class ClipCache {
public:
    using Generator = std::function<ClipPtr()>;

    void Add(std::string name, ClipPtr clip);
    void AddGenerator(std::string name, Generator generator);
    // The clip of that name (generated now if needed), or null when the name is unknown or its
    // generator failed.
    ClipPtr Get(std::string_view name);
    bool Has(std::string_view name) const;
    // Whether the clip exists already (without generating it).
    bool IsGenerated(std::string_view name) const;
    std::vector<std::string> Names() const;
    void Remove(std::string_view name);
    void Clear();

private:
    struct Entry {
        ClipPtr clip;
        Generator generator;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace wt
