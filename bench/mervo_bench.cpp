// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-bench: times Mervo's parser and decoders, or GMime's on the same inputs, and prints one JSON line.
//   mervo-bench corpus DIR mervo|gmime     every *.eml of DIR held in memory, parsed and decoded, best pass
//   mervo-bench big FILE mervo|gmime       one large message read, then parsed once (timed), with its peak memory
//   mervo-bench codec base64|qp mervo|gmime  decoding of generated MIME text, best of several runs
//   mervo-bench attachments N mervo|gmime   one generated message of N small named parts, best of three
#include "gmime_peer.h"

#include "mail/MimeCodecs.h"
#include "mail/QelMsg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Kilobytes of a /proc/self/status line. The peak is VmHWM, not getrusage: after fork and exec, ru_maxrss
// keeps the parent's figure when that was larger.
qint64 StatusKb(QByteArrayView key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return 0;
}

qint64 PeakRssKb() {
    return StatusKb("VmHWM:");
}

qint64 CurrentRssKb() {
    return StatusKb("VmRSS:");
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// raw is handed over, as the POP3 client hands the received text to the message: when the caller keeps no
// copy, what the message does not need of it can go (a large attachment is then decoded over its own text).
std::size_t MervoParse(QByteArray raw) {
    TQelMsg msg;
    msg.SetRawMail(raw);
    raw = QByteArray();
    std::size_t total = static_cast<std::size_t>(msg.SubjectText().size() + msg.From.size() + msg.MessageId.size());
    for (const QByteArrayView line : msg.Text)
        total += static_cast<std::size_t>(line.size());
    for (int i = 0; i < msg.AttachedFiles.Count(); ++i)
        total += static_cast<std::size_t>(msg.AttachedFiles.Items(i).Data().size());
    return total;
}

void Print(QJsonObject result) {
    result.insert(QStringLiteral("peak_rss_kb"), PeakRssKb());
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
}

int Corpus(const QString& dir, bool gmime) {
    std::vector<QByteArray> messages;
    qint64 bytes = 0;
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(QDir(dir).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        messages.push_back(file.readAll());
        bytes += messages.back().size();
    }
    double best = 1e9;
    std::size_t checksum = 0;
    QElapsedTimer total;
    total.start();
    for (int pass = 0; pass < 3 || (pass < 20 && total.elapsed() < 2000); ++pass) {
        QElapsedTimer timer;
        timer.start();
        checksum = 0;
        for (const QByteArray& m : messages)
            checksum += gmime ? gmimepeer::ParseAndDecode(View(m)) : MervoParse(m);
        best = qMin(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    Print({{QStringLiteral("bytes"), bytes},
           {QStringLiteral("messages"), static_cast<qint64>(messages.size())},
           {QStringLiteral("seconds"), best},
           {QStringLiteral("checksum"), static_cast<qint64>(checksum)}});
    return 0;
}

int Big(const QString& path, bool gmime) {
    const qint64 baseline = CurrentRssKb();
    std::size_t checksum = 0;
    qint64 bytes = 0;
    double seconds = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QByteArray raw = file.readAll();
        bytes = raw.size();
        // The parse alone: reading the file is the same work for every engine, and not theirs.
        QElapsedTimer timer;
        timer.start();
        checksum = gmime ? gmimepeer::ParseAndDecode(View(raw)) : MervoParse(std::move(raw));
        seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
    Print({{QStringLiteral("bytes"), bytes},
           {QStringLiteral("seconds"), seconds},
           {QStringLiteral("baseline_rss_kb"), baseline},
           {QStringLiteral("checksum"), static_cast<qint64>(checksum)}});
    return 0;
}

// Latin-1 prose with accents, quoted-printable encoded as a mailer would: escapes, soft breaks at 76.
QByteArray QuotedPrintableText(qsizetype size) {
    static const char* const words[] = {"caf\xE9",
                                        "na\xEFve",
                                        "r\xE9sum\xE9",
                                        "mail",
                                        "the",
                                        "message",
                                        "\xFC"
                                        "ber",
                                        "stra\xDF"
                                        "e",
                                        "and",
                                        "of",
                                        "checker",
                                        "=",
                                        "price",
                                        "50%",
                                        "\xE0",
                                        "voil\xE0"};
    QRandomGenerator random(7);
    QByteArray out;
    out.reserve(size + 100);
    int column = 0;
    while (out.size() < size) {
        QByteArray word = words[random.bounded(static_cast<int>(std::size(words)))];
        QByteArray encoded;
        for (const char c : word) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 128 || c == '=')
                encoded += '=' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
            else
                encoded += c;
        }
        encoded += random.bounded(12) == 0 ? "\r\n" : " ";
        if (column + encoded.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += encoded;
        column = encoded.endsWith('\n') ? 0 : column + static_cast<int>(encoded.size());
    }
    return out;
}

int Codec(const QString& which, bool gmime) {
    QByteArray input;
    if (which == QStringLiteral("base64")) {
        QByteArray data(48 << 20, Qt::Uninitialized);
        QRandomGenerator random(11);
        random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        input = EncodeBase64Lines(data);
    } else {
        input = QuotedPrintableText(64 << 20);
    }
    QByteArray out(input.size() + 16, '\0'); // touched once, so that no run pays for page faults
    const bool base64 = which == QStringLiteral("base64");
    double best = 1e9;
    qsizetype produced = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (base64) {
            Base64Decoder decoder;
            produced = gmime ? static_cast<qsizetype>(gmimepeer::DecodeBase64(View(input), out.data()))
                             : decoder.Decode(input.constData(), input.size(), out.data());
        } else {
            produced = gmime ? static_cast<qsizetype>(gmimepeer::DecodeQuotedPrintable(View(input), out.data()))
                             : DecodeQuotedPrintableInto(input, out.data());
        }
        best = qMin(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    Print({{QStringLiteral("bytes"), input.size()},
           {QStringLiteral("seconds"), best},
           {QStringLiteral("output_bytes"), produced},
           {QStringLiteral("output_hash"), QString::number(qHash(QByteArrayView(out.constData(), produced)), 16)}});
    return 0;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A message of many small base64 parts, each named with one of a few common extensions, as a mail of
// scanned pages or a hostile sender's may be: the cost per part, not per byte, is what it shows.
QByteArray ManyAttachments(int count) {
    static const char* const extensions[] = {"pdf", "txt", "jpg", "png", "docx", "zip", "bin", "csv"};
    QByteArray m = "From: Ann <ann@example.org>\r\nSubject: Many attachments\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"many\"\r\n\r\n";
    for (int i = 0; i < count; ++i) {
        m += "--many\r\nContent-Type: application/octet-stream; name=\"file" + QByteArray::number(i) + '.' +
             extensions[static_cast<size_t>(i) % std::size(extensions)] +
             "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nSGVsbG8sIHdvcmxkIQ==\r\n";
    }
    return m + "--many--\r\n";
}

int Attachments(const QString& count, bool gmime) {
    bool ok = false;
    const int n = count.toInt(&ok);
    if (!ok || n < 1)
        return 2;
    const QByteArray raw = ManyAttachments(n);
    double best = 1e9;
    double bestCpu = 1e9;
    std::size_t checksum = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = ThreadCpuSeconds();
        checksum = gmime ? gmimepeer::ParseAndDecode(View(raw)) : MervoParse(raw);
        bestCpu = qMin(bestCpu, ThreadCpuSeconds() - cpu);
        best = qMin(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    // The processor time too: on a shared machine the wall clock also counts the waits for a core.
    Print({{QStringLiteral("bytes"), raw.size()},
           {QStringLiteral("attachments"), n},
           {QStringLiteral("seconds"), best},
           {QStringLiteral("cpu_seconds"), bestCpu},
           {QStringLiteral("checksum"), static_cast<qint64>(checksum)}});
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 || (args.at(3) != QStringLiteral("mervo") && args.at(3) != QStringLiteral("gmime"))) {
        std::fprintf(stderr, "usage: mervo-bench corpus DIR|big FILE|codec base64|qp|attachments N  mervo|gmime\n");
        return 2;
    }
    const bool gmime = args.at(3) == QStringLiteral("gmime");
    if (gmime)
        gmimepeer::Init();
    if (args.at(1) == QStringLiteral("corpus"))
        return Corpus(args.at(2), gmime);
    if (args.at(1) == QStringLiteral("big"))
        return Big(args.at(2), gmime);
    if (args.at(1) == QStringLiteral("codec"))
        return Codec(args.at(2), gmime);
    if (args.at(1) == QStringLiteral("attachments"))
        return Attachments(args.at(2), gmime);
    return 2;
}
