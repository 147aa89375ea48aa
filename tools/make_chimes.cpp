// Synthesises the exercises' two sounds: a bright rising chime for a right
// answer and a soft, low falling pair of notes for one that is not right
// yet, gentle enough that a child is not told off. Run with the two output
// paths:
//     make_chimes sounds/Giusto.wav sounds/NonAncora.wav
// The notes are plain decaying sines with a little of their octave, so a
// rebuild gives the same bytes and the committed files only change when
// this program does.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int SampleRate = 44100;

struct Note
{
    double start;     // seconds
    double frequency; // Hz
    double length;    // seconds until it has faded
};

std::vector<double> Synthesise(const std::vector<Note>& notes, double seconds, double peakDb)
{
    std::vector<double> samples(std::size_t(seconds * SampleRate), 0.0);
    for (const Note& note : notes) {
        const std::size_t first = std::size_t(note.start * SampleRate);
        const std::size_t count = std::size_t(note.length * SampleRate);
        for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
            const double t = double(i) / SampleRate;
            // A 5 ms rise, so that no note starts with a click, then an
            // exponential fade to about -60 dB at its end.
            const double rise = std::min(1.0, t / 0.005);
            const double fade = std::exp(-6.9 * t / note.length);
            const double tone = std::sin(2 * Pi * note.frequency * t) +
                                0.25 * std::sin(2 * Pi * 2 * note.frequency * t);
            samples[first + i] += rise * fade * tone;
        }
    }
    double peak = 0;
    for (const double s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    const double gain = std::pow(10.0, peakDb / 20.0) / peak;
    for (double& s : samples) {
        s *= gain;
    }
    return samples;
}

bool Write(const char* path, const std::vector<double>& samples)
{
    SF_INFO info = {};
    info.samplerate = SampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_chimes: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    const sf_count_t written = sf_write_double(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return written == sf_count_t(samples.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_chimes RIGHT.wav WRONG.wav\n");
        return 2;
    }
    // C6 then G6: up a fifth, bright and short.
    const std::vector<double> right =
        Synthesise({{0.0, 1046.5, 0.35}, {0.12, 1568.0, 0.45}}, 0.6, -6.0);
    // E4 then C4: down a third, low and quieter than the carry.
    const std::vector<double> wrong =
        Synthesise({{0.0, 329.6, 0.3}, {0.16, 261.6, 0.4}}, 0.6, -12.0);
    return Write(argv[1], right) && Write(argv[2], wrong) ? 0 : 1;
}
