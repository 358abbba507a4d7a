// SPDX-License-Identifier: GPL-3.0-or-later
// The talking character: a small frameless window with the character's picture and a speech balloon, its
// sentences spoken one after the other by QTextToSpeech.
#include "CharacterAgent.h"

#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QBitmap>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTextToSpeech>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {
// The balloon has this width whatever the sentence is. The text wraps inside it less the padding
// on both sides: 240 - 2*10 = 220 px of text.
constexpr int kBalloonWidth = 240;
constexpr int kBalloonPadding = 10;
constexpr int kTailHeight = 14;
// An utterance that neither ends nor fails in this time is taken as over.
constexpr int kUtteranceBaseMs = 8000;
// The guard grows with the text: a 100-character sentence gets 8000 + 150*100 = 23000 ms.
constexpr int kUtterancePerCharMs = 150;
// This is the pause after an engine error before the same text is retried or the next one is
// given.
constexpr int kSettleAfterErrorMs = 500;

// These are the settings of one character. Rate and Pitch stay 0 and Locale stays en_US when the
// file does not set them.
struct CharacterFile {
    QString Picture;
    QString Voice;
    QString Locale = QStringLiteral("en_US");
    double Rate = 0;
    double Pitch = 0;
};

// The character file is a small INI text; only the [Character] section is read.
bool ReadCharacterFile(const QString& path, CharacterFile& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each section header switches reading on or off. Keys from a later [Character] section
        // therefore overwrite those of an earlier one.
        if (line.startsWith(u'[')) {
            inSection = line.compare(QStringLiteral("[Character]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines outside the section, lines without '=' and lines with an empty key are skipped. A
        // repeated key keeps its last value.
        if (!inSection || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"picture")
            out.Picture = value;
        else if (key == u"voice")
            out.Voice = value;
        else if (key == u"locale")
            out.Locale = value;
        else if (key == u"rate")
            out.Rate = std::clamp(value.toDouble(), -1.0, 1.0);
        else if (key == u"pitch")
            out.Pitch = std::clamp(value.toDouble(), -1.0, 1.0);
    }
    // Only Picture is required. A file that opens but names no picture fails the load.
    return !out.Picture.isEmpty();
}

// A frameless tool window that stays on top and does not take focus when shown. Relayout resizes
// and places it after each change of picture or sentence.
class CharacterWindow : public QWidget {
public:
    CharacterWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setObjectName(QStringLiteral("CharacterWindow"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

    void SetPicture(const QPixmap& picture) {
        FPicture = picture;
        Relayout();
    }
    void SetSentence(const QString& text) {
        FSentence = text;
        Relayout();
        update();
    }
    QString Sentence() const { return FSentence; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!FSentence.isEmpty()) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(255, 255, 225));
            p.drawPath(BalloonPath());
            p.setPen(Qt::black);
            p.drawText(FTextRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, FSentence);
        }
        // The picture sits centered at the bottom of the window, under the balloon.
        p.drawPixmap((width() - FPicture.width()) / 2, height() - FPicture.height(), FPicture);
    }

private:
    // The tail is a triangle running kTailHeight pixels down from the box's bottom edge at the
    // window's horizontal center. It is united with the rounded box so both are drawn as one
    // outline.
    QPainterPath BalloonPath() const {
        QPainterPath path;
        const QRectF box = FTextRect.adjusted(-kBalloonPadding, -kBalloonPadding, kBalloonPadding, kBalloonPadding);
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QPainterPath tail;
        const double mid = width() / 2.0;
        tail.moveTo(mid - 10, box.bottom() - 1);
        tail.lineTo(mid, box.bottom() + kTailHeight);
        tail.lineTo(mid + 10, box.bottom() - 1);
        tail.closeSubpath();
        return path.united(tail);
    }

    // The width is the larger of the balloon and the picture. The height is the balloon (text +
    // padding + tail) plus the picture. For example, a 300x200 picture with 32 px of text gives
    // 300 x (32+20+14+200) = 300 x 266.
    void Relayout() {
        const QFontMetrics fm(font());
        const int textWidth = kBalloonWidth - 2 * kBalloonPadding;
        const QRect text =
            FSentence.isEmpty() ? QRect() : fm.boundingRect(QRect(0, 0, textWidth, 4000), Qt::TextWordWrap, FSentence);
        const int balloonHeight = FSentence.isEmpty() ? 0 : text.height() + 2 * kBalloonPadding + kTailHeight;
        const int w = std::max(kBalloonWidth, FPicture.width());
        const int h = balloonHeight + FPicture.height();
        FTextRect = QRect((w - kBalloonWidth) / 2 + kBalloonPadding, kBalloonPadding, textWidth, text.height());
        setFixedSize(w, std::max(h, 1));
        // Without a compositor the translucent corners would show black: cut the window to its shape.
        QRegion shape;
        if (!FSentence.isEmpty())
            shape += QRegion(BalloonPath().toFillPolygon().toPolygon());
        if (!FPicture.isNull()) {
            const QBitmap mask = FPicture.mask();
            const QPoint at((w - FPicture.width()) / 2, h - FPicture.height());
            shape += mask.isNull() ? QRegion(QRect(at, FPicture.size())) : QRegion(mask).translated(at);
        }
        if (!shape.isEmpty())
            setMask(shape);
        // The window sits at the bottom right of the primary screen's free area, 16 px in from
        // each edge, so every resize keeps its bottom right corner in place.
        if (auto* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - w - 16, area.bottom() - h - 16);
        }
    }

    QPixmap FPicture;
    QString FSentence;
    QRect FTextRect;
};

// Next only ever runs from single-shot calls tied to FContext, so it never starts inside Speak or
// a speech signal. Destroying the agent drops every pending call along with FContext.
class CharacterAgent : public Agent {
public:
    explicit CharacterAgent(QString charactersDir) : FDir(std::move(charactersDir)) {
        FGuard.setSingleShot(true);
        // When an utterance outlasts its guard, speech is stopped and the queue moves on as if the
        // utterance had ended.
        QObject::connect(&FGuard, &QTimer::timeout, &FContext, [this] {
            if (FSpeech)
                FSpeech->stop();
            UtteranceOver();
        });
    }

    // The window, the character and speech are set up only after both the file and the picture
    // load. A failed load leaves the previous window and character untouched.
    bool Load(const QString& characterId) override {
        CharacterFile character;
        if (characterId.trimmed().isEmpty() ||
            !ReadCharacterFile(FDir + characterId + QStringLiteral(".acs"), character))
            return false;
        const QPixmap picture(FDir + character.Picture);
        if (picture.isNull())
            return false;
        FWindow = std::make_unique<CharacterWindow>();
        FWindow->SetPicture(picture);
        FCharacter = character;
        OpenSpeech();
        return true;
    }

    void Show() override {
        if (FWindow)
            FWindow->show();
    }

    // Only a sentence that finds the queue idle schedules Next. Later ones just wait, and Next
    // takes them one by one.
    void Speak(const QString& text) override {
        FQueue.append(text);
        if (!FBusy) {
            FBusy = true;
            QTimer::singleShot(0, &FContext, [this] { Next(); });
        }
    }

    // With the guard stopped, SpeechState ignores the state changes that stopping the speech
    // causes.
    void Hide() override {
        FQueue.clear();
        FGuard.stop();
        if (FSpeech && FSpeech->state() == QTextToSpeech::Speaking)
            FSpeech->stop();
        if (FWindow)
            FWindow->hide();
    }

    // Resetting FBusy lets the next Speak schedule Next again. The speech engine is kept.
    void Unload() override {
        FWindow.reset();
        FBusy = false;
    }

private:
    // Tries speech-dispatcher, then flite, and keeps the first that is available and not in error.
    // With neither, FSpeech stays empty and sentences are only shown in the balloon.
    void OpenSpeech() {
        if (FSpeech)
            return;
        // Without an audio output speech-dispatcher never finishes an utterance, and flite fails each one.
        if (!HasAudioOutput())
            return;
        for (const QString& engine : {QStringLiteral("speechd"), QStringLiteral("flite")}) {
            if (!QTextToSpeech::availableEngines().contains(engine))
                continue;
            auto speech = std::make_unique<QTextToSpeech>(engine);
            if (speech->state() == QTextToSpeech::Error)
                continue;
            FSpeech = std::move(speech);
            break;
        }
        if (!FSpeech)
            return;
        FSpeech->setLocale(QLocale(FCharacter.Locale));
        // A voice is picked only by exact name; when no name matches, setVoice is never called.
        for (const QVoice& voice : FSpeech->availableVoices())
            if (voice.name() == FCharacter.Voice)
                FSpeech->setVoice(voice);
        FSpeech->setRate(FCharacter.Rate);
        FSpeech->setPitch(FCharacter.Pitch);
        QObject::connect(FSpeech.get(), &QTextToSpeech::stateChanged, &FContext,
                         [this](QTextToSpeech::State state) { SpeechState(state); });
    }

    // Without speech, each sentence is shown and the next one is scheduled at once, so the queue
    // empties within a few turns of the event loop.
    void Next() {
        if (FQueue.isEmpty()) {
            FBusy = false;
            if (FWindow)
                FWindow->SetSentence(QString());
            if (OnIdleStart)
                OnIdleStart();
            return;
        }
        FCurrent = FQueue.takeFirst();
        if (FWindow)
            FWindow->SetSentence(FCurrent);
        // Both are reset for each sentence: the Speaking flag and the retry count belong to the
        // current utterance only.
        FSawSpeaking = false;
        FRetries = 0;
        if (!FSpeech) {
            QTimer::singleShot(0, &FContext, [this] { Next(); });
            return;
        }
        // The rate is set back to the character's own, since a retry may have nudged it.
        FSpeech->setRate(FCharacter.Rate);
        // The length counted is capped at 4000 characters, so the longest guard is 8000 + 150*4000
        // = 608000 ms.
        FGuard.start(kUtteranceBaseMs + kUtterancePerCharMs * int(std::min<qsizetype>(FCurrent.size(), 4000)));
        FSpeech->say(FCurrent);
    }

    // Once the guard has stopped, the utterance has been given up or hidden, and its late state
    // changes are ignored.
    void SpeechState(QTextToSpeech::State state) {
        if (!FGuard.isActive())
            return;
        if (state == QTextToSpeech::Speaking) {
            FSawSpeaking = true;
        } else if (state == QTextToSpeech::Ready && FSawSpeaking) {
            UtteranceOver();
        } else if (state == QTextToSpeech::Error) {
            // Some texts end in a streaming error with flite; a slightly different rate changes their length
            // and they then play. A few retries, then the utterance counts as over. The engine reports the
            // error while its synthesis thread still runs, and a new text given meanwhile can crash it: each
            // retry and the next text wait for it to settle.
            static constexpr double kNudges[] = {0.01, -0.01, 0.02};
            // For example, with Rate 0.5 the retries use 0.51, 0.49 and 0.52. A fourth error, or
            // an error before any Speaking, ends the utterance after the settle delay.
            if (FSawSpeaking && FRetries < int(std::size(kNudges))) {
                const double rate = std::clamp(FCharacter.Rate + kNudges[FRetries++], -1.0, 1.0);
                FSawSpeaking = false;
                QTimer::singleShot(kSettleAfterErrorMs, &FContext, [this, rate] {
                    // A guard still running means the utterance was neither given up nor hidden
                    // during the settle delay.
                    if (!FSpeech || !FGuard.isActive())
                        return;
                    FSpeech->setRate(rate);
                    FSpeech->say(FCurrent);
                });
                return;
            }
            UtteranceOver(kSettleAfterErrorMs);
        }
    }

    // Stopping the guard first makes SpeechState ignore what the engine reports until Next starts
    // the next sentence.
    void UtteranceOver(int settleMs = 0) {
        FGuard.stop();
        FSawSpeaking = false;
        QTimer::singleShot(settleMs, &FContext, [this] { Next(); });
    }

    QString FDir;
    CharacterFile FCharacter;
    std::unique_ptr<CharacterWindow> FWindow;
    std::unique_ptr<QTextToSpeech> FSpeech;
    QStringList FQueue;
    QString FCurrent;
    bool FBusy = false;
    bool FSawSpeaking = false;
    int FRetries = 0;
    QTimer FGuard;
    QObject FContext;
};
} // namespace

// The agent has no window or speech until Load succeeds. charactersDir is joined directly with the
// character id and picture name, so it must end with a separator.
std::unique_ptr<Agent> MakeCharacterAgent(const QString& charactersDir) {
    return std::make_unique<CharacterAgent>(charactersDir);
}

} // namespace platform
