// The exercises' two sounds, a chime for a right answer and a softer pair
// of notes for one that is not right yet (sounds/Giusto.wav and
// sounds/NonAncora.wav, made by tools/make_chimes.cpp), played through the
// same kind of player as the carry. They only ever come with the feedback's
// words, so a missing file or sound server leaves them silent rather than
// opening an error box in front of the child.
#pragma once

#include <memory>

class MediaPlayer;

class ExerciseSounds
{
public:
    ExerciseSounds();
    ~ExerciseSounds();

    void Play(bool right) noexcept;
    // Whether that sound's file has been found and can be played.
    bool IsOpen(bool right) const noexcept;

private:
    std::unique_ptr<MediaPlayer> right_;
    std::unique_ptr<MediaPlayer> wrong_;
};
