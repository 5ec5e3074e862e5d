// Decodes an MP3 file with libmpg123 for the encoder tests: what its frame headers say, and
// the decoded samples with simple measurements of a test tone.
#pragma once

#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tb::test {

struct DecodedMp3 {
    bool ok = false;
    std::string error;
    long rate = 0;
    int channels = 0;
    std::set<int> bitrates;  // kbit/s of every audio frame
    std::set<int> modes;     // MPG123_M_STEREO, _JOINT, _DUAL, _MONO
    std::set<int> emphases;
    std::set<int> vbrKinds;  // MPG123_CBR, _VBR, _ABR
    std::vector<float> left; // first channel
    std::vector<float> right; // second channel (empty for mono)

    long samples() const { return static_cast<long>(left.size()); }
};

inline DecodedMp3 decodeMp3(const std::string &path)
{
    DecodedMp3 d;
    static const bool initialised = mpg123_init() == MPG123_OK;
    (void)initialised;
    int err = 0;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (!mh) {
        d.error = "mpg123_new failed";
        return d;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_GAPLESS, 0);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        d.error = mpg123_strerror(mh);
        mpg123_delete(mh);
        return d;
    }
    for (;;) {
        off_t frameNumber = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        err = mpg123_decode_frame(mh, &frameNumber, &audio, &bytes);
        if (err == MPG123_DONE)
            break;
        if (err == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(mh, &d.rate, &d.channels, &encoding);
            continue;
        }
        if (err != MPG123_OK) {
            d.error = mpg123_strerror(mh);
            mpg123_delete(mh);
            return d;
        }
        mpg123_frameinfo info{};
        mpg123_info(mh, &info);
        d.bitrates.insert(info.bitrate);
        d.modes.insert(info.mode);
        d.emphases.insert(info.emphasis);
        d.vbrKinds.insert(info.vbr);
        const auto *samples = reinterpret_cast<const float *>(audio);
        const size_t count = bytes / sizeof(float);
        for (size_t i = 0; i + d.channels <= count; i += d.channels) {
            d.left.push_back(samples[i]);
            if (d.channels == 2)
                d.right.push_back(samples[i + 1]);
        }
    }
    mpg123_delete(mh);
    d.ok = d.channels > 0;
    if (!d.ok)
        d.error = "no audio";
    return d;
}

// The bitrate in kbit/s of the MPEG audio Layer III frame whose header starts the bytes.
inline int frameKbps(const uint8_t *b)
{
    static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    return (((b[1] >> 3) & 3) == 3 ? mpeg1 : mpeg2)[b[2] >> 4];
}

// The length of the MPEG audio Layer III frame whose header starts the bytes; 0 when none.
inline size_t frameLength(const uint8_t *b, size_t available)
{
    static const int rates[] = {44100, 48000, 32000, 0};
    if (available < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0 || ((b[1] >> 1) & 3) != 1)
        return 0;
    const int version = (b[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int bitrate = frameKbps(b) * 1000;
    const int rate = rates[(b[2] >> 2) & 3] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    const int padding = (b[2] >> 1) & 1;
    return rate && bitrate ? static_cast<size_t>((version == 3 ? 144 : 72) * bitrate / rate + padding) : 0;
}
inline size_t frameLength(const std::vector<uint8_t> &b) { return frameLength(b.data(), b.size()); }

// The frames of an MP3 file as its headers describe them, parsed without a decoder.
struct Mp3Frames {
    size_t firstFrame = 0;   // offset of the first frame (after an ID3v2 tag)
    std::string infoWord;    // "Xing" or "Info" when the first frame is that tag, else empty
    std::vector<int> kbps;   // every audio frame's bitrate, the tag frame left out
    int samplesPerFrame = 0;
    bool endsCleanly = false; // the frames run without a gap to the end (or an ID3v1 tag)

    double meanKbps() const
    {
        double sum = 0;
        for (int k : kbps)
            sum += k;
        return kbps.empty() ? 0 : sum / double(kbps.size());
    }
};

inline Mp3Frames parseFrames(const std::vector<uint8_t> &b)
{
    Mp3Frames f;
    size_t at = 0;
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0)
        at = 10 + ((b[6] & 0x7F) << 21 | (b[7] & 0x7F) << 14 | (b[8] & 0x7F) << 7 | (b[9] & 0x7F)) +
             ((b[5] & 0x10) ? 10 : 0);
    f.firstFrame = at;
    bool first = true;
    while (at < b.size()) {
        const size_t length = frameLength(b.data() + at, b.size() - at);
        if (length == 0 || at + length > b.size())
            break;
        const uint8_t *h = b.data() + at;
        const bool mpeg1 = ((h[1] >> 3) & 3) == 3, mono = (h[3] >> 6) == 3;
        f.samplesPerFrame = mpeg1 ? 1152 : 576;
        const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const std::string word = length >= 8 + sideInfo ? std::string(reinterpret_cast<const char *>(h + 4 + sideInfo), 4) : "";
        if (first && (word == "Xing" || word == "Info"))
            f.infoWord = word;
        else
            f.kbps.push_back(frameKbps(h));
        first = false;
        at += length;
    }
    f.endsCleanly = at == b.size() || (b.size() - at == 128 && std::memcmp(b.data() + at, "TAG", 3) == 0);
    return f;
}

// The middle 60 % of a signal, away from the encoder's fade-in and the end.
inline std::vector<float> middle(const std::vector<float> &x)
{
    const size_t from = x.size() / 5, to = x.size() - x.size() / 5;
    return std::vector<float>(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(to));
}

// The frequency of a tone from its upward zero crossings, interpolated between samples.
inline double toneFrequency(const std::vector<float> &signal, long rate)
{
    const std::vector<float> x = middle(signal);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(rate) / (last - first) : 0.0;
}

// The root-mean-square level of the middle of a signal in dB full scale.
inline double rmsDb(const std::vector<float> &signal)
{
    const std::vector<float> x = middle(signal);
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    return x.empty() ? -200.0 : 10 * std::log10(sum / double(x.size()) + 1e-20);
}

// The level of a sine of the given peak in dB full scale.
inline double sineDb(double peak) { return 20 * std::log10(peak / std::sqrt(2.0)); }

} // namespace tb::test
