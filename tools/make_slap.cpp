// Synthesises the carry sound: a short, bright slap, like a flat hand meeting a table.
// Run with the output path as the only argument:
//     make_slap sounds/Slapper1.wav
// The sound is noise shaped by filters and envelopes from a fixed seed, so a rebuild gives
// the same bytes and the committed file only changes when this program does.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int SampleRate = 44100;
constexpr double Seconds = 0.3;
constexpr double PeakDb = -3.0; // loud, with room left for the resampler in the audio stack

// A tiny xorshift generator instead of <random>: the standard distributions may differ between
// library versions, which would change the file.
class Noise
{
public:
    double Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return double(state_ >> 11) / double(uint64_t(1) << 52) - 1.0; // -1 .. 1
    }

private:
    uint64_t state_ = 0x9e3779b97f4a7c15u;
};

// Second-order filter with the band-pass and high-pass responses of the usual "audio EQ
// cookbook" designs.
class Biquad
{
public:
    static Biquad BandPass(double centre, double q) { return Biquad(centre, q, false); }
    static Biquad HighPass(double corner, double q) { return Biquad(corner, q, true); }

    double operator()(double x)
    {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    Biquad(double frequency, double q, bool highPass)
    {
        const double w = 2 * Pi * frequency / SampleRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        if (highPass) {
            b0_ = (1 + std::cos(w)) / 2 / a0;
            b1_ = -(1 + std::cos(w)) / a0;
            b2_ = b0_;
        } else {
            b0_ = alpha / a0;
            b1_ = 0;
            b2_ = -alpha / a0;
        }
        a1_ = -2 * std::cos(w) / a0;
        a2_ = (1 - alpha) / a0;
    }

    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

std::vector<double> Synthesise()
{
    const int frames = int(std::lround(Seconds * SampleRate));
    std::vector<double> out(frames);
    Noise noise;
    // The body: noise around 1.6 kHz ringing off quickly, the "smack" of skin on wood.
    Biquad body = Biquad::BandPass(1600, 1.2);
    // A bright crack on top, so it reads as a slap rather than a thud.
    Biquad crack = Biquad::HighPass(4000, 0.7);
    // A little low weight from the surface being hit.
    Biquad knock = Biquad::BandPass(220, 2.0);

    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / SampleRate;
        const double n = noise.Next();
        const double attack = std::min(1.0, t / 0.0008); // under a millisecond: no soft onset
        const double bodyLevel = attack * std::exp(-t / 0.045);
        const double crackLevel = attack * std::exp(-t / 0.004);
        const double knockLevel = attack * std::exp(-t / 0.025);
        out[i] =
            1.0 * bodyLevel * body(n) + 0.9 * crackLevel * crack(n) + 1.5 * knockLevel * knock(n);
    }

    // Fade the last 20 ms to silence so the sound cannot end on a click.
    const int fade = SampleRate / 50;
    for (int i = 0; i < fade; ++i) {
        out[frames - fade + i] *= 0.5 * (1 + std::cos(Pi * (i + 1) / fade));
    }

    double peak = 0;
    for (double v : out) {
        peak = std::max(peak, std::abs(v));
    }
    const double gain = std::pow(10.0, PeakDb / 20) / peak;
    for (double& v : out) {
        v *= gain;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_slap OUTPUT.wav\n");
        return 2;
    }

    const std::vector<double> sound = Synthesise();
    std::vector<short> pcm(sound.size());
    std::transform(sound.begin(), sound.end(), pcm.begin(),
                   [](double v) { return short(std::lround(v * 32767)); });

    SF_INFO info{};
    info.samplerate = SampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_slap: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_write_short(file, pcm.data(), sf_count_t(pcm.size()));
    const int closed = sf_close(file);
    if (written != sf_count_t(pcm.size()) || closed != 0) {
        std::fprintf(stderr, "make_slap: %s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
