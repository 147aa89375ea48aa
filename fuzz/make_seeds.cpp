// Writes the fuzzer's starting corpus into the folder given: short sounds in
// the formats libsndfile can write here, and broken files of the kinds a
// decoder has to survive. Everything is made afresh, none of it is shipped.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::string dir;

std::vector<char> ReadAll(const std::string& name)
{
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& name, const std::vector<char>& bytes)
{
    std::ofstream(dir + "/" + name, std::ios::binary).write(bytes.data(), bytes.size());
}

// A 10 ms, 440 Hz tone; false if this libsndfile cannot write the format.
bool WriteTone(const std::string& name, int format, int channels, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open((dir + "/" + name).c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_seeds: skipped %s: %s\n", name.c_str(), sf_strerror(nullptr));
        return false;
    }
    const int frames = rate / 100;
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i / channels) / rate));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return true;
}

void PutLE32(std::vector<char>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    dir = argv[1];

    if (!WriteTone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100))
        return 1;
    WriteTone("tone-u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000);
    WriteTone("tone-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050);
    WriteTone("tone-ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 8000);
    WriteTone("tone-ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 8000);
    WriteTone("tone-gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000);
    WriteTone("tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 8000);
    WriteTone("tone.au", SF_FORMAT_AU | SF_FORMAT_ULAW, 1, 8000);
    WriteTone("tone.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 1, 8000);
    WriteTone("tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000);
    WriteTone("tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 8000);
    WriteTone("tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000);
    WriteTone("tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 8000);

    const std::vector<char> wav = ReadAll("tone.wav");
    WriteAll("empty", {});
    // Cut inside the "fmt " chunk.
    WriteAll("cut-header.wav", {wav.begin(), wav.begin() + 30});
    // RIFF and data sizes promising about 2 GB more than the file holds.
    std::vector<char> overclaim = wav;
    const std::string tag = "data";
    const auto data = std::search(overclaim.begin(), overclaim.end(), tag.begin(), tag.end());
    if (data == overclaim.end())
        return 1;
    PutLE32(overclaim, 4, 0x7ffffff0u);
    PutLE32(overclaim, std::size_t(data - overclaim.begin()) + 4, 0x7fffffc0u);
    WriteAll("overclaim.wav", overclaim);

    std::mt19937 random(20240611);
    std::vector<char> noise(1024);
    for (char& c : noise)
        c = char(random());
    WriteAll("random.bin", noise);
    return 0;
}
