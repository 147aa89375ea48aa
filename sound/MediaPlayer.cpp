#include "MediaPlayer.h"

#include <memory>
#include <utility>

MediaPlayer::MediaPlayer(QString fileName) : fileName_(std::move(fileName)) {}

void MediaPlayer::Open()
{
    Close();
    SoundFile file = SoundFile::Locate(fileName_);
    if (given_ && *given_ == file.Identity()) {
        open_ = true;
        return;
    }
    // Whatever comes of this file, what the sound thread holds is no longer
    // what is on disk.
    given_.reset();
    file.ReadHeader();
    duration_ = file.Duration();
    given_ = file.Identity();
    server_.SetSound(std::make_unique<SoundFile>(std::move(file)));
    open_ = true;
}

void MediaPlayer::Play() noexcept
{
    if (open_)
        server_.Play();
}

void MediaPlayer::Close() noexcept
{
    if (open_)
        server_.Stop();
    open_ = false;
}
