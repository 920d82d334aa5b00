/*
 * Turns raw samples or WAV bytes into immutable mono float clips, writes them back out as 16-bit
 * PCM, and keeps a table of clips by name. ReadWav loads a file and passes its bytes to ParseWav,
 * which mixes them to mono and ends in FromFloat, where the sample rate is checked before the
 * constructor cleans the samples. WriteWav goes the other way through ToPcm16. Failures come back
 * as null or false, with the reason in an optional string. ClipCache holds either a finished clip
 * or a generator that Get runs on first use.
 */
#include "engine/audio/clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace wt {

namespace {

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Both limits are inclusive. Checking before construction keeps the rate above zero, which
// lengthSeconds() relies on as its divisor.
bool RateOk(int rate, const std::string& name, std::string* error) {
    if (rate >= AudioClip::kMinSampleRate && rate <= AudioClip::kMaxSampleRate) return true;
    SetError(error, "clip '" + name + "': sample rate " + std::to_string(rate) + " is outside " +
                        std::to_string(AudioClip::kMinSampleRate) + ".." +
                        std::to_string(AudioClip::kMaxSampleRate));
    return false;
}

// Assembles little-endian bytes one at a time, so neither the alignment of p nor the host's byte
// order matters. The caller must have checked that four bytes are there.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate)
    : name_(std::move(name)), samples_(std::move(samples)), sampleRate_(sampleRate) {
    // Finiteness is tested first because std::clamp would pass a NaN straight through; infinities
    // become silence rather than full scale.
    for (float& s : samples_) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
}

std::shared_ptr<const AudioClip> AudioClip::FromFloat(std::string name, std::vector<float> samples,
                                                      int sampleRate, std::string* error) {
    if (!RateOk(sampleRate, name, error)) return nullptr;
    return std::shared_ptr<const AudioClip>(
        new AudioClip(std::move(name), std::move(samples), sampleRate));
}

std::shared_ptr<const AudioClip> AudioClip::FromPcm16(std::string name,
                                                      std::span<const int16_t> samples,
                                                      int sampleRate, std::string* error) {
    if (!RateOk(sampleRate, name, error)) return nullptr;
    std::vector<float> f(samples.size());
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1, so ToPcm16 gets the
    // same integers back.
    for (size_t i = 0; i < samples.size(); ++i) f[i] = static_cast<float>(samples[i]) / 32768.0f;
    return std::shared_ptr<const AudioClip>(new AudioClip(std::move(name), std::move(f), sampleRate));
}

std::vector<int16_t> AudioClip::ToPcm16(bool reversed) const {
    std::vector<int16_t> out(samples_.size());
    for (size_t i = 0; i < samples_.size(); ++i) {
        float s = samples_[reversed ? samples_.size() - 1 - i : i];
        // The positive end needs the clamp: 1.0 scales to 32768, one more than int16_t can hold,
        // and is stored as 32767.
        out[i] = static_cast<int16_t>(std::clamp(std::lround(s * 32768.0f), -32768L, 32767L));
    }
    return out;
}

bool WriteWav(const AudioClip& clip, const std::string& path, std::string* error) {
    std::vector<int16_t> pcm = clip.ToPcm16();
    uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 100 samples make 200 data bytes, a field of
    // 236 and a file of 244 bytes.
    PutU32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);  // integer PCM
    PutU16(out, 1);  // mono
    PutU32(out, static_cast<uint32_t>(clip.sampleRate()));
    // Bytes per second, at two bytes per mono frame; 22050 Hz gives 44100.
    PutU32(out, static_cast<uint32_t>(clip.sampleRate()) * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    out += "data";
    PutU32(out, dataBytes);
    for (int16_t s : pcm) PutU16(out, static_cast<uint16_t>(s));
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        SetError(error, path + ": cannot open for writing");
        return false;
    }
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!f) {
        SetError(error, path + ": write failed");
        return false;
    }
    return true;
}

ClipPtr ParseWav(std::span<const uint8_t> bytes, std::string name, const std::string& where,
                 std::string* error) {
    auto fail = [&](const std::string& why) -> ClipPtr {
        SetError(error, where + ": " + why);
        return nullptr;
    };
    // The length test comes first so that the comparisons never read past a short buffer. The RIFF
    // size field itself is not consulted.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFmt = false;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        uint32_t size = ReadU32(chunk + 4);
        size_t body = pos + 8;
        size_t avail = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The declared size and the bytes present must both cover the 16 bytes of fields read
            // next.
            if (size < 16 || avail < 16) return fail("truncated fmt chunk at byte " + std::to_string(pos));
            format = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            rate = ReadU32(chunk + 12);
            bits = ReadU16(chunk + 22);
            // 0xFFFE marks the extensible layout, whose real format code opens the subformat field
            // 24 bytes into the body. With a shorter chunk the code stays 0xFFFE and is refused
            // below.
            if (format == 0xFFFE && size >= 40 && avail >= 40) format = ReadU16(chunk + 32);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = std::min<size_t>(size, avail);  // tolerate a header that overstates
            // Scanning ends at the first data chunk, so a fmt chunk placed after it is not seen
            // and the parse fails.
            break;
        }
        if (size > avail) return fail("chunk at byte " + std::to_string(pos) + " runs past the end");
        // Chunks are padded to an even length: a 5-byte body advances 8 + 5 + 1 = 14 bytes.
        pos = body + size + (size & 1u);
    }
    if (!haveFmt) return fail("no fmt chunk");
    if (!data) return fail("no data chunk");
    // At least one channel is also what keeps frameBytes from being a zero divisor.
    if (channels < 1 || channels > 8) return fail("unsupported channel count " + std::to_string(channels));
    bool isFloat = format == 3;
    if (!(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) &&
        !(isFloat && bits == 32))
        return fail("unsupported sample format " + std::to_string(format) + " with " +
                    std::to_string(bits) + " bits (integer PCM 8/16/24/32 or float 32 only)");
    // Compared while still unsigned, since a huge rate could turn negative in the cast to int
    // below. The lower limit is left to FromFloat.
    if (rate > static_cast<uint32_t>(AudioClip::kMaxSampleRate))
        return fail("sample rate " + std::to_string(rate) + " is too high");
    size_t frameBytes = size_t(bits / 8) * channels;
    // Rounds down, dropping a partial last frame: 10 bytes of 16-bit stereo give 2 frames.
    size_t frames = dataSize / frameBytes;
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (size_t c = 0; c < channels; ++c) {
            const uint8_t* p = data + i * frameBytes + c * (bits / 8);
            float v = 0;
            if (isFloat) {
                uint32_t u = ReadU32(p);
                std::memcpy(&v, &u, 4);
            } else if (bits == 8) {
                v = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
            } else if (bits == 16) {
                v = static_cast<float>(static_cast<int16_t>(ReadU16(p))) / 32768.0f;
            } else if (bits == 24) {
                // The three bytes go into the top of the word so that the sample's sign bit lands
                // in bit 31; the shift by 8 then extends the sign. Bytes FF FF FF become -1.
                int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
                v = static_cast<float>(s >> 8) / 8388608.0f;
            } else {
                v = static_cast<float>(static_cast<int32_t>(ReadU32(p))) / 2147483648.0f;
            }
            sum += v;
        }
        // Averaging, unlike summing, keeps channels that are all at full scale within [-1, 1].
        mono[i] = sum / static_cast<float>(channels);
    }
    std::string rateError;
    ClipPtr clip = AudioClip::FromFloat(std::move(name), std::move(mono), static_cast<int>(rate), &rateError);
    if (!clip) return fail(rateError);
    return clip;
}

ClipPtr ReadWav(const std::string& path, std::string name, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        SetError(error, path + ": cannot open");
        return nullptr;
    }
    // The extra parentheses stop this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return ParseWav(bytes, std::move(name), path, error);
}

// Replaces whatever the name held and drops a pending generator, which could otherwise run if the
// clip given is null.
void ClipCache::Add(std::string name, ClipPtr clip) {
    Entry& e = entries_[std::move(name)];
    e.clip = std::move(clip);
    e.generator = nullptr;
}

// Clearing the clip makes the next Get generate again, even if the name was already rendered.
// Holders of the old clip keep it alive through their own pointer.
void ClipCache::AddGenerator(std::string name, Generator generator) {
    Entry& e = entries_[std::move(name)];
    e.clip = nullptr;
    e.generator = std::move(generator);
}

ClipPtr ClipCache::Get(std::string_view name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    Entry& e = it->second;
    if (!e.clip && e.generator) {
        e.clip = e.generator();
        // A generator runs once: a failure stays a failure instead of retrying every frame.
        e.generator = nullptr;
    }
    return e.clip;
}

bool ClipCache::Has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

// Also true for clips given to Add; false for a name whose generator failed, although Has still
// reports that name.
bool ClipCache::IsGenerated(std::string_view name) const {
    auto it = entries_.find(name);
    return it != entries_.end() && it->second.clip != nullptr;
}

std::vector<std::string> ClipCache::Names() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& [n, e] : entries_) names.push_back(n);
    return names;
}

void ClipCache::Remove(std::string_view name) {
    auto it = entries_.find(name);
    if (it != entries_.end()) entries_.erase(it);
}

void ClipCache::Clear() { entries_.clear(); }

}  // namespace wt
