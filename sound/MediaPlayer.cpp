#include "MediaPlayer.h"

#include "SoundModule.h"

#include <optional>
#include <utility>

MediaPlayer::MediaPlayer(QString fileName) : fileName_(std::move(fileName)) {}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::Prepare() noexcept
{
    if (!backend_) {
        SoundModule::Prepare();
    }
}

void MediaPlayer::Open()
{
    Close();
    if (!backend_) {
        backend_ = SoundModule::Create();
    }
    duration_ = 0;
    if (backend_) {
        if (std::optional<QString> error = backend_->Open(fileName_, duration_)) {
            throw MediaError(error->toStdString());
        }
    }
    open_ = true;
}

void MediaPlayer::Play() noexcept
{
    if (open_ && backend_) {
        backend_->Play();
    }
}

void MediaPlayer::Close() noexcept
{
    if (open_ && backend_) {
        backend_->Stop();
    }
    open_ = false;
}
