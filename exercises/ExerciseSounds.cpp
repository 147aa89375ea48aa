#include "ExerciseSounds.h"

#include "MediaPlayer.h"

ExerciseSounds::ExerciseSounds()
    : right_(std::make_unique<MediaPlayer>(QStringLiteral("sounds\\Giusto.wav"))),
      wrong_(std::make_unique<MediaPlayer>(QStringLiteral("sounds\\NonAncora.wav")))
{
    // Found once, before the first check that plays them; the window never
    // waits for the answers, and an error's text is not shown.
    right_->Open();
    wrong_->Open();
}

ExerciseSounds::~ExerciseSounds() = default;

void ExerciseSounds::Play(bool right) noexcept
{
    (right ? right_ : wrong_)->Play();
}

bool ExerciseSounds::IsOpen(bool right) const noexcept
{
    return (right ? right_ : wrong_)->IsOpen();
}
