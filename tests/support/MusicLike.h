// Music-like test audio: pink noise (equal energy per octave, as in most music) under a few
// tones that swell and fade, so that an MP3 encoder has real work in every band and its
// variable bitrate really varies. Deterministic for a seed.
#pragma once

#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tb::test {

struct MusicLike {
    int rate = 44100;
    int channels = 2;
    int64_t frames = 44100;
    uint32_t seed = 1;
};

// Interleaved 16-bit samples.
inline std::vector<int16_t> musicLikeSamples(const MusicLike &m)
{
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(m.frames * m.channels));
    const double pi = 3.14159265358979323846;
    const double tones[] = {110, 220, 330, 440, 660, 1320, 2640, 5280};
    uint32_t state = m.seed * 2654435761u + 1;
    // Paul Kellet's filter turns white noise pink; one filter per channel.
    double b[2][7] = {};
    for (int64_t i = 0; i < m.frames; ++i) {
        const double t = double(i) / m.rate;
        for (int c = 0; c < m.channels; ++c) {
            state = state * 1664525u + 1013904223u;
            const double white = double(state >> 8) / double(1u << 24) * 2 - 1;
            double *f = b[c];
            f[0] = 0.99886 * f[0] + white * 0.0555179;
            f[1] = 0.99332 * f[1] + white * 0.0750759;
            f[2] = 0.96900 * f[2] + white * 0.1538520;
            f[3] = 0.86650 * f[3] + white * 0.3104856;
            f[4] = 0.55000 * f[4] + white * 0.5329522;
            f[5] = -0.7616 * f[5] - white * 0.0168980;
            const double pink = (f[0] + f[1] + f[2] + f[3] + f[4] + f[5] + f[6] + white * 0.5362) * 0.11;
            f[6] = white * 0.115926;
            double x = pink * 0.25;
            for (int k = 0; k < 8; ++k) {
                if (tones[k] * 2 >= m.rate)
                    continue;
                // Each tone swells and fades in its own slow rhythm; the channels differ in balance.
                const double swell = 0.5 + 0.5 * std::sin(2 * pi * (0.3 + 0.2 * k) * t + k);
                x += std::sin(2 * pi * tones[k] * t) * swell * 0.07 * (k % 2 == c % 2 ? 1.0 : 0.6);
            }
            out.push_back(static_cast<int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * 32767)));
        }
    }
    return out;
}

// A 16-bit PCM WAV image of the material.
inline QByteArray musicLikeWav(const MusicLike &m)
{
    const std::vector<int16_t> samples = musicLikeSamples(m);
    QByteArray pcm;
    pcm.reserve(static_cast<qsizetype>(samples.size() * 2));
    for (int16_t s : samples)
        appendLE(pcm, static_cast<uint16_t>(s), 2);
    Tone format;
    format.sampleRate = m.rate;
    format.channels = m.channels;
    format.bits = 16;
    return RiffBuilder().chunk("fmt ", formatChunk(format)).chunk("data", pcm).build();
}

} // namespace tb::test
