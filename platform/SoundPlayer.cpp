// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a notification sound with QSoundEffect and says when it is over.
#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace platform {

namespace {
// QSoundEffect reports the end of a sound about a second late; beyond that a wait is a hang.
constexpr int kEndMarginMs = 3000;

class SoundEffectPlayer : public SoundPlayer {
public:
    SoundEffectPlayer() {
        FGuard.setSingleShot(true);
        QObject::connect(&FGuard, &QTimer::timeout, &FContext, [this] { Finish(); });
    }
    ~SoundEffectPlayer() override { FFinished = nullptr; }

    void Play(const QString& path, std::function<void()> finished) override {
        Finish();
        ++FGeneration;
        FFinished = std::move(finished);
        // Without an audio output QSoundEffect plays "forever" and never says it has stopped. A file that is
        // no PCM wave stays "loading" in Qt 6.4, and deleting the effect then waits for ever: neither is
        // handed to it.
        const int length = WavDurationMs(path);
        if (!HasAudioOutput() || length < 0) {
            FinishLater();
            return;
        }
        FEffect = std::make_unique<QSoundEffect>();
        QSoundEffect* effect = FEffect.get();
        QObject::connect(effect, &QSoundEffect::playingChanged, &FContext, [this, effect] {
            if (FEffect.get() == effect && !effect->isPlaying() && effect->status() == QSoundEffect::Ready)
                FinishLater();
        });
        QObject::connect(effect, &QSoundEffect::statusChanged, &FContext, [this, effect] {
            if (FEffect.get() != effect)
                return;
            if (effect->status() == QSoundEffect::Error)
                FinishLater();
            else if (effect->status() == QSoundEffect::Ready)
                effect->play();
        });
        FGuard.start(length + kEndMarginMs);
        effect->setSource(QUrl::fromLocalFile(path));
    }

private:
    // A posted end belongs to the sound that asked for it, not to one started meanwhile.
    void FinishLater() {
        QTimer::singleShot(0, &FContext, [this, generation = FGeneration] {
            if (generation == FGeneration)
                Finish();
        });
    }

    void Finish() {
        FGuard.stop();
        if (FEffect) {
            FEffect->disconnect(&FContext);
            FEffect->stop();
            FEffect.release()->deleteLater();
        }
        if (auto done = std::exchange(FFinished, nullptr))
            done();
    }

    QObject FContext;
    QTimer FGuard;
    std::unique_ptr<QSoundEffect> FEffect;
    std::function<void()> FFinished;
    quint64 FGeneration = 0;
};
} // namespace

bool HasAudioOutput() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

std::unique_ptr<SoundPlayer> MakeSoundEffectPlayer() {
    return std::make_unique<SoundEffectPlayer>();
}

int WavDurationMs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    quint32 byteRate = 0;
    // Chunks follow one another; "fmt " gives the byte rate, "data" the length.
    for (int guard = 0; guard < 64; ++guard) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return -1;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size);
            if (fmt.size() < 16)
                return -1;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
            if (size % 2)
                file.read(1);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0)
                return -1;
            return static_cast<int>(std::min<quint64>(quint64(size) * 1000 / byteRate, 3600000));
        } else if (!file.seek(file.pos() + size + (size % 2))) {
            return -1;
        }
    }
    return -1;
}

} // namespace platform
