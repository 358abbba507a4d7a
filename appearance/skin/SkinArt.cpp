// SPDX-License-Identifier: GPL-3.0-or-later
// The skins drawn by Mervo itself: "Default" and "Ember", as files in memory or written to a folder.
#include "SkinArt.h"

#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtEndian>
#include <array>
#include <cmath>

namespace skin {

namespace {

// Everything by which one drawn skin differs from the other; draw turns a Design into the picture,
// sound and coord.ini files of a skin.
struct Design {
    QString Name;
    QSize Window;
    int Radius;
    QColor BodyTop;
    QColor BodyBottom;
    QColor Panel;
    QColor Accent;
    QString FontColor;
    QString Font;
    int FontSize;
    bool Bold;
    QString Alignment;
    std::array<QRect, 4> Labels; // IPTime, TextDNS, TextMsgCount, IPDate
    QRect Exit;
    QRect Minimize;
    bool RoundButtons;
    QRect Tracker;
    bool Vertical;
    QSize Thumb;
    QString Trailer;
};

// Order matches Design::Labels, and both index loops below rely on it to pair each name with its
// rectangle.
const std::array<QString, 4> kLabelNames{QStringLiteral("IPTime"), QStringLiteral("TextDNS"),
                                         QStringLiteral("TextMsgCount"), QStringLiteral("IPDate")};

// The Default skin has a vertical track bar and flat buttons: RoundButtons is false, so buttonFace
// gives them a corner radius of 6.
Design defaultDesign() {
    return {QStringLiteral("Default"),
            QSize(260, 150),
            26,
            QColor(0x1e, 0x3c, 0x72),
            QColor(0x2a, 0x9d, 0x8f),
            QColor(0x10, 0x22, 0x3a),
            QColor(0x8e, 0xec, 0xf5),
            QStringLiteral("142,236,245"),
            QStringLiteral("DejaVu Sans"),
            9,
            false,
            QStringLiteral("Center"),
            {QRect(88, 16, 156, 22), QRect(88, 42, 156, 22), QRect(88, 68, 156, 22), QRect(88, 94, 156, 22)},
            QRect(204, 122, 40, 16),
            QRect(156, 122, 40, 16),
            false,
            QRect(30, 18, 16, 112),
            true,
            QSize(16, 12),
            QStringLiteral("Msgs")};
}

// The radius of 85 equals half the 170-pixel height, so windowPicture draws the ends of the Ember
// window as full half circles.
Design emberDesign() {
    return {QStringLiteral("Ember"),
            QSize(280, 170),
            85,
            QColor(0x7f, 0x27, 0x04),
            QColor(0xf1, 0x69, 0x13),
            QColor(0x3b, 0x14, 0x04),
            QColor(0xff, 0xd5, 0x80),
            QStringLiteral("255,213,128"),
            QStringLiteral("DejaVu Sans"),
            9,
            true,
            QStringLiteral("Left"), // settings-key-ok: an alignment value, not a key
            {QRect(60, 28, 150, 22), QRect(60, 52, 150, 22), QRect(60, 76, 150, 22), QRect(60, 100, 150, 22)},
            QRect(222, 58, 26, 26),
            QRect(222, 90, 26, 26),
            true,
            QRect(75, 134, 120, 14),
            false,
            QSize(12, 14),
            QStringLiteral("mails")};
}

// Every picture starts as solid magenta, and only the shapes drawn over it cover that colour.
QImage blank(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    return image;
}

// Outlines are drawn without smoothing so that no edge pixel is half magenta.
void fillShape(QPainter& painter, const QRect& rect, int radius, const QBrush& brush) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(rect, radius, radius);
}

QImage windowPicture(const Design& d) {
    QImage image = blank(d.Window);
    QPainter painter(&image);
    QLinearGradient body(0, 0, 0, d.Window.height());
    body.setColorAt(0, d.BodyTop);
    body.setColorAt(1, d.BodyBottom);
    // The radius is clamped to half the smaller side; for Default min(26, 150/2 = 75) keeps 26,
    // and for Ember min(85, 170/2 = 85) gives 85.
    const int radius = std::min(d.Radius, std::min(d.Window.width(), d.Window.height()) / 2);
    fillShape(painter, QRect(QPoint(0, 0), d.Window), radius, body);
    // A sunken groove under the track bar and behind the labels.
    fillShape(painter, d.Tracker.adjusted(-3, -3, 3, 3), 6, d.Panel.darker(130));
    // The four labels are stacked, so the union of the first and the last covers all of them; for
    // Default (88,16)–(243,115) grows by 4 to a 164 by 108 panel at (84,12).
    QRect labels = d.Labels.front().united(d.Labels.back()).adjusted(-4, -4, 4, 4);
    fillShape(painter, labels, 8, d.Panel.darker(140));
    return image;
}

// The hover face, over, has a lighter gradient and an underline in the full accent colour, because
// darker(100) leaves a colour unchanged; the normal face has a dimmer underline.
QImage labelFace(const Design& d, const QSize& size, bool over) {
    QImage image = blank(size);
    QPainter painter(&image);
    QLinearGradient face(0, 0, 0, size.height());
    face.setColorAt(0, over ? d.Panel.lighter(180) : d.Panel.lighter(120));
    face.setColorAt(1, over ? d.Panel.lighter(130) : d.Panel);
    fillShape(painter, QRect(QPoint(0, 0), size), 5, face);
    painter.setPen(d.Accent.darker(over ? 100 : 180));
    painter.drawLine(4, size.height() - 2, size.width() - 5, size.height() - 2);
    return image;
}

enum class Face { Normal, Over, Pressed, Disabled };

QImage buttonFace(const Design& d, const QSize& size, bool isExit, Face kind) {
    QImage image = blank(size);
    QPainter painter(&image);
    QColor base = isExit ? QColor(0xc0, 0x39, 0x2b) : d.BodyTop.lighter(150);
    if (kind == Face::Over)
        base = base.lighter(130);
    else if (kind == Face::Pressed)
        base = base.darker(150);
    else if (kind == Face::Disabled)
        base = QColor(qGray(base.rgb()), qGray(base.rgb()), qGray(base.rgb()));
    QLinearGradient face(0, 0, 0, size.height());
    // A pressed face starts its gradient at the base colour itself, because lighter(100) is no
    // change, so it looks flatter than the other faces.
    face.setColorAt(0, base.lighter(kind == Face::Pressed ? 100 : 140));
    face.setColorAt(1, base);
    // With round buttons the radius is half the height, so Ember's 26 by 26 buttons become
    // circles.
    const int radius = d.RoundButtons ? size.height() / 2 : 6;
    fillShape(painter, QRect(QPoint(0, 0), size), radius, face);
    // The sign on the face moves by a pixel while pressed, so the press can be seen.
    const QPointF centre = QRectF(QPoint(0, 0), size).center() + (kind == Face::Pressed ? QPointF(1, 1) : QPointF());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kind == Face::Disabled ? QColor(200, 200, 200) : QColor(255, 255, 255), 2));
    // The sign spans half the smaller side: 13 pixels on a 26-pixel Ember button and 8 on
    // Default's 40 by 16 buttons.
    const double half = std::min(size.width(), size.height()) / 4.0;
    if (isExit) {
        painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
        painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
    } else {
        // The minimize sign is one bar set below the centre, at a quarter of half the smaller
        // side.
        painter.drawLine(centre + QPointF(-half, half / 2), centre + QPointF(half, half / 2));
    }
    return image;
}

QImage trackerBack(const Design& d) {
    QImage image = blank(d.Tracker.size());
    QPainter painter(&image);
    fillShape(painter, QRect(QPoint(0, 0), d.Tracker.size()), 4, d.Panel);
    painter.setPen(d.Accent.darker(200));
    // The groove line runs along the bar's own direction, 3 pixels in from each end.
    if (d.Vertical)
        painter.drawLine(d.Tracker.width() / 2, 3, d.Tracker.width() / 2, d.Tracker.height() - 4);
    else
        painter.drawLine(3, d.Tracker.height() / 2, d.Tracker.width() - 4, d.Tracker.height() / 2);
    return image;
}

QImage trackerThumb(const Design& d) {
    // The thumb picture holds two frames side by side, so it is twice the thumb's width: the plain
    // thumb and, to its right, a lighter one with an inner outline.
    QImage image = blank(QSize(d.Thumb.width() * 2, d.Thumb.height()));
    QPainter painter(&image);
    fillShape(painter, QRect(QPoint(0, 0), d.Thumb), 3, d.Accent);
    fillShape(painter, QRect(QPoint(d.Thumb.width(), 0), d.Thumb), 3, d.Accent.lighter(130));
    painter.setPen(d.Panel);
    // The outline is inset by 2 pixels; for Default's 16 by 12 thumb it is an 11 by 7 rectangle at
    // (18,2).
    painter.drawRect(QRect(QPoint(d.Thumb.width() + 2, 2), d.Thumb - QSize(5, 5)));
    return image;
}

// An 8 by 8 light tile with one accent diagonal running from the bottom-left pixel to the
// top-right one.
QImage hintTile(const Design& d) {
    QImage image(QSize(8, 8), QImage::Format_RGB32);
    image.fill(d.Accent.lighter(160));
    for (int i = 0; i < 8; ++i)
        image.setPixelColor(i, 7 - i, d.Accent);
    return image;
}

QByteArray bmp(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded by Qt's BMP writer into memory; no file is touched here.
    image.save(&buffer, "BMP");
    return bytes;
}

// A short falling tick: 16-bit mono PCM at 22050 Hz, pitched per button.
QByteArray clickSound(double frequency) {
    constexpr int rate = 22050;
    // 22050 × 35 / 1000 truncates to 771 samples, about 35 ms, and gives 1542 bytes of 16-bit
    // data.
    constexpr int samples = rate * 35 / 1000;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The sine starts at 0.6 of full scale and decays by exp(-140t); at t = 0.035 the factor
        // is about 0.0074, so the click ends close to silence.
        const double value = std::sin(2 * M_PI * frequency * t) * std::exp(-t * 140) * 0.6;
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(value * 32767)), pcm.data() + i * 2);
    }
    QByteArray wav;
    auto put32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        wav.append(b, 4);
    };
    auto put16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size counts all that follows it: 4 bytes of "WAVE", the 24-byte format chunk, the
    // 8-byte data header and the samples.
    put32(static_cast<quint32>(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // The standard PCM format chunk: size 16, format 1, one channel, the sample rate, rate × 2
    // bytes a second, 2-byte frames and 16 bits a sample.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(static_cast<quint32>(pcm.size()));
    wav.append(pcm);
    return wav;
}

QByteArray coordText(const Design& d) {
    QString text;
    // The [Main] colours equal the reader's defaults, and the author's e-mail address and web page
    // are left empty.
    text += QStringLiteral("[Main]\nSkinHue=0\nSkinRedIntensity=100\nSkinGreenIntensity=100\nSkinBlueIntensity=100\n");
    text += QStringLiteral("HintBackground=hint.bmp\nSkinArtist=Mervo\nArtistEmail=\nArtistWeb=\n");
    for (std::size_t i = 0; i < kLabelNames.size(); ++i) {
        const QRect& r = d.Labels.at(i);
        text += QStringLiteral("\n[%1]\nFont=%2\nFontSize=%3\nFontBold=%4\nFontColor=%5\nAlignment=%6\n")
                    .arg(kLabelNames.at(i), d.Font)
                    .arg(kLabelNames.at(i) == u"IPDate" ? d.FontSize - 1 : d.FontSize)
                    .arg(d.Bold ? QStringLiteral("True") : QStringLiteral("False"), d.FontColor, d.Alignment);
        // Only the TextMsgCount section gets a MsgTrailer, the word written after the message
        // count.
        if (kLabelNames.at(i) == u"TextMsgCount")
            text += QStringLiteral("MsgTrailer=%1\n").arg(d.Trailer);
        text += QStringLiteral("left=%1\ntop=%2\nwidth=%3\nheight=%4\n")
                    .arg(r.left())
                    .arg(r.top())
                    .arg(r.width())
                    .arg(r.height());
    }
    const auto place = [&text](const QString& name, const QRect& r) {
        text += QStringLiteral("\n[%1]\nleft=%2\ntop=%3\nwidth=%4\nheight=%5\n")
                    .arg(name)
                    .arg(r.left())
                    .arg(r.top())
                    .arg(r.width())
                    .arg(r.height());
    };
    place(QStringLiteral("ExitButton"), d.Exit);
    place(QStringLiteral("MinimizeButton"), d.Minimize);
    text += QStringLiteral("\n[Tracker]\nOrientation=%1\n")
                .arg(d.Vertical ? QStringLiteral("Vertical") : QStringLiteral("Horizontal"));
    // The [Tracker] section gets only a position: no width or height is written for it.
    text += QStringLiteral("left=%1\ntop=%2\n").arg(d.Tracker.left()).arg(d.Tracker.top());
    // Every value written here is ASCII, so the UTF-8 bytes are readable as 8-bit text as well.
    return text.toUtf8();
}

// The map is keyed by file name; "hint.bmp" and "coord.ini" are the names that coordText's own
// entries and SkinFolder expect.
QMap<QString, QByteArray> draw(const Design& d) {
    QMap<QString, QByteArray> files;
    files.insert(QStringLiteral("mask_MainForm.bmp"), bmp(windowPicture(d)));
    for (std::size_t i = 0; i < kLabelNames.size(); ++i) {
        files.insert(QStringLiteral("mask_%1.bmp").arg(kLabelNames.at(i)),
                     bmp(labelFace(d, d.Labels.at(i).size(), false)));
        files.insert(QStringLiteral("overBmp_%1.bmp").arg(kLabelNames.at(i)),
                     bmp(labelFace(d, d.Labels.at(i).size(), true)));
    }
    const auto button = [&](const QString& name, const QRect& r, bool isExit) {
        files.insert(QStringLiteral("mask_%1.bmp").arg(name), bmp(buttonFace(d, r.size(), isExit, Face::Normal)));
        files.insert(QStringLiteral("overBmp_%1.bmp").arg(name), bmp(buttonFace(d, r.size(), isExit, Face::Over)));
        files.insert(QStringLiteral("pressedBmp_%1.bmp").arg(name),
                     bmp(buttonFace(d, r.size(), isExit, Face::Pressed)));
        files.insert(QStringLiteral("disabledBmp_%1.bmp").arg(name),
                     bmp(buttonFace(d, r.size(), isExit, Face::Disabled)));
        // Each button's sound file is named after its section; the exit button clicks at 1400 Hz
        // and the minimize button at 2100 Hz.
        files.insert(name + QStringLiteral(".wav"), clickSound(isExit ? 1400 : 2100));
    };
    button(QStringLiteral("ExitButton"), d.Exit, true);
    button(QStringLiteral("MinimizeButton"), d.Minimize, false);
    files.insert(QStringLiteral("Mask_Tracker.bmp"), bmp(trackerBack(d)));
    files.insert(QStringLiteral("Mask_ThumbTracker.bmp"), bmp(trackerThumb(d)));
    files.insert(QStringLiteral("hint.bmp"), bmp(hintTile(d)));
    files.insert(QStringLiteral("coord.ini"), coordText(d));
    return files;
}

} // namespace

QStringList BuiltInSkinNames() {
    return {QStringLiteral("Default"), QStringLiteral("Ember")};
}

QMap<QString, QByteArray> DrawSkinFiles(const QString& name) {
    // Names match without regard to case, and an unknown name gives an empty map, which WriteSkin
    // treats as failure.
    if (name.compare(u"Default", Qt::CaseInsensitive) == 0)
        return draw(defaultDesign());
    if (name.compare(u"Ember", Qt::CaseInsensitive) == 0)
        return draw(emberDesign());
    return {};
}

SkinFolder BuiltInSkin(const QString& name) {
    // The match is trimmed and ignores case, and the skin is stored under its listed spelling, so
    // " ember" gives "Ember"; an unmatched name falls back to kDefaultSkinName.
    for (const QString& known : BuiltInSkinNames()) {
        if (known.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return SkinFolder::FromMemory(known, DrawSkinFiles(known));
    }
    return SkinFolder::FromMemory(kDefaultSkinName, DrawSkinFiles(kDefaultSkinName));
}

bool WriteSkin(const QString& name, const QString& folder) {
    const QMap<QString, QByteArray> files = DrawSkinFiles(name);
    if (files.isEmpty() || !QDir().mkpath(folder))
        return false;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QSaveFile file(QDir(folder).filePath(it.key()));
        // Each file is replaced atomically on its own; a failure stops the loop and leaves the
        // files already written in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size() || !file.commit())
            return false;
    }
    return true;
}

} // namespace skin
