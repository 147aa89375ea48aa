#!/usr/bin/python3
"""Whether a recording holds one sound heard as a WAV file sounds.

    heard-as.py RECORDING RATE FILE

RECORDING is raw mono signed 16-bit little-endian at RATE, as parec writes
it; FILE is a 16-bit PCM WAV (the carry sound). The sound heard is the
stretch above a hundredth of the file's peak (gaps under 50 ms bridged), the
file's likewise. It must be one stretch, last within a tenth as long as the
file's, and be within half and twice the file's level at each 10 ms of it
wherever the file is louder than a fiftieth of its loudest 10 ms. Prints what
it found; exits 0 when the sound is the file's, 1 when not.
"""
import array
import math
import sys
import wave


def mono(samples, channels):
    return [sum(samples[i:i + channels]) / channels / 32768 for i in range(0, len(samples), channels)]


def bursts(samples, threshold, rate):
    bridge = rate // 20
    found = []
    for i, s in enumerate(samples):
        if abs(s) <= threshold:
            continue
        if found and i - found[-1][1] < bridge:
            found[-1][1] = i + 1
        else:
            found.append([i, i + 1])
    return found


def envelope(samples, begin, rate, windows):
    size = round(0.01 * rate)
    levels = []
    for w in range(windows):
        part = samples[begin + w * size:begin + (w + 1) * size]
        levels.append(math.sqrt(sum(s * s for s in part) / size))
    return levels


def main(recording, rate, path):
    rate = int(rate)
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            print(f"{path} is not 16-bit PCM")
            return 1
        file_rate = w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
        channels = w.getnchannels()
    if sys.byteorder != "little":
        data.byteswap()
    file = mono(data, channels)
    heard_data = array.array("h")
    with open(recording, "rb") as r:
        raw = r.read()
    heard_data.frombytes(raw[:len(raw) // 2 * 2])
    if sys.byteorder != "little":
        heard_data.byteswap()
    heard = mono(heard_data, 1)

    peak = max(abs(s) for s in file)
    threshold = 0.01 * peak
    file_bursts = bursts(file, threshold, file_rate)
    file_begin, file_end = file_bursts[0][0], file_bursts[-1][1]
    file_seconds = (file_end - file_begin) / file_rate
    found = bursts(heard, threshold, rate)
    print("heard " + ", ".join(f"{(e - b) / rate:.3f} s at {b / rate:.3f} s" for b, e in found) +
          f"; the file sounds for {file_seconds:.3f} s")
    if len(found) != 1:
        print(f"heard {len(found)} sounds, not one")
        return 1
    begin, end = found[0]
    seconds = (end - begin) / rate
    if abs(seconds - file_seconds) > 0.1 * file_seconds:
        print(f"it lasts {seconds:.3f} s, the file {file_seconds:.3f} s")
        return 1
    windows = int(file_seconds / 0.01)
    expected = envelope(file, file_begin, file_rate, windows)
    got = envelope(heard, begin, rate, windows)
    loudest = max(expected)
    for w in range(windows):
        if expected[w] >= 0.02 * loudest and not 0.5 <= got[w] / expected[w] <= 2:
            print(f"at {w * 0.01:.2f} s its level is {got[w] / expected[w]:.3f} of the file's")
            return 1
    print("heard as the file sounds")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
