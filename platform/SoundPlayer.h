// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a notification sound and says when it is over.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace platform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the file; `finished` is called once, on the caller's thread, when the sound is over or could not
    // be played. It is never called from inside Play itself.
    virtual void Play(const QString& path, std::function<void()> finished) = 0;
};

// Qt Multimedia's QSoundEffect. With no audio output the sound is skipped; every wait is bounded by the
// length of the sound plus a margin.
std::unique_ptr<SoundPlayer> MakeSoundEffectPlayer();

// An audio output is there to play to (without one, sounds are skipped and speech is not opened).
bool HasAudioOutput();

// The length of a PCM WAV file in milliseconds, read from its header; -1 when it is no such file.
int WavDurationMs(const QString& path);

} // namespace platform
