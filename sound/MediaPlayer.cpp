#include "MediaPlayer.h"

#include "SoundModule.h"

#include <utility>

MediaPlayer::MediaPlayer(QString fileName) : fileName_(std::move(fileName)) {}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::Prepare() noexcept
{
    if (!backend_) {
        SoundModule::Prepare();
    }
}

void MediaPlayer::LookAhead() noexcept
{
    if (!backend_) {
        // Once the code is loaded, the lookup can start at this press.
        SoundModule::Prepare();
        backend_ = SoundModule::Create(std::chrono::steady_clock::now());
    }
    if (backend_) {
        backend_->LookAhead(fileName_);
    }
}

void MediaPlayer::Open()
{
    Close();
    const auto deadline = std::chrono::steady_clock::now() + MaxWait;
    if (!backend_) {
        backend_ = SoundModule::Create(deadline);
    }
    duration_ = 0;
    silent_ = true;
    if (backend_) {
        const SoundOpening opening = backend_->Open(fileName_, deadline);
        switch (opening.result) {
        case SoundOpening::Result::Failed:
            throw MediaError(opening.error.toStdString());
        case SoundOpening::Result::Opened:
            duration_ = opening.duration;
            silent_ = false;
            break;
        case SoundOpening::Result::Late:
            break;
        }
    }
    open_ = true;
}

void MediaPlayer::Play() noexcept
{
    if (open_ && !silent_) {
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
