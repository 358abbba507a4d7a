// SPDX-License-Identifier: GPL-3.0-or-later
// TQelPOP: one POP3 session against one mailbox, on a blocking stream run from a worker thread.
#include "QelPOP3.h"

#include "mail/QelMsg.h"
#include "net/SessionLimits.h"

#include <QSet>

#include <algorithm>
#include <limits>

#include <sys/mman.h>

namespace {

constexpr quint16 DefaultPort = 110;
constexpr quint16 ImplicitTlsPort = 995;
// A size the server does not give (or gives as 0) is taken as this many bytes.
constexpr qint64 UnknownSize = 100;
// Bytes a header answer reserves at first: most headers fit, longer ones grow as they come.
constexpr qsizetype HeaderReserve = 8 * 1024;

// A large message is written into fresh memory page by page; in large pages that costs a few hundred
// page faults instead of one per 4 kB, the better part of the time of a fast download.
void AdviseLargePages(QByteArray& buffer) {
#ifdef MADV_HUGEPAGE
    constexpr quintptr Page = 4096;
    if (buffer.capacity() < (4 << 20)) {
        return;
    }
    const auto begin = (reinterpret_cast<quintptr>(buffer.data()) + Page - 1) & ~(Page - 1);
    const auto end = reinterpret_cast<quintptr>(buffer.data() + buffer.capacity()) & ~(Page - 1);
    if (end > begin) {
        // Only advice: where the kernel has no large pages the memory works as before.
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(buffer);
#endif
}

// RFC 1939: a server that can do APOP puts a msg-id such as <1896.697170952@dbc.mtview.ca.us> in its greeting.
QByteArray GreetingTimestamp(const QString& greeting) {
    const qsizetype open = greeting.indexOf(u'<');
    const qsizetype close = open < 0 ? -1 : greeting.indexOf(u'>', open);
    if (close < 0 || !greeting.mid(open, close - open).contains(u'@')) {
        return {};
    }
    return greeting.mid(open, close - open + 1).toUtf8();
}

bool IsDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

QString NotListedText(int notListed, int cap) {
    return QStringLiteral("%1 more messages were not listed (a listing stops at %2).").arg(notListed).arg(cap);
}

TQelPOP::TQelPOP(QObject* parent) : CommandSession(parent) {}

TQelPOP::~TQelPOP() {
    for (const QPointer<TQelMsg>& msg : FMadeMessages) {
        delete msg.data();
    }
}

// The messages of RetrieveAllHeaders belong to the component, but it may run on a worker thread while it
// lives on the GUI thread, where a parent can't be given across threads: they are tracked instead, and
// those a message list has not freed die with the component.
TQelMsg* TQelPOP::MakeMessage() {
    auto* msg = new TQelMsg();
    FMadeMessages.append(msg);
    return msg;
}

void TQelPOP::Connect() {
    DeletedList.clear();
    Capabilities.clear();
    SaslMechanisms.clear();
    FTimestamp.clear();
    MessageCount = 0;
    bool implicitTls = false;
    if (!OpenSession({Host, Port, DefaultPort, ImplicitTlsPort, TlsMode, TimeOut, CaFile, PinnedSha256}, implicitTls)) {
        return;
    }
    RunConnectSteps([&] {
        QByteArrayList greeting;
        ReadResponse(&greeting);
        if (Failed) {
            return;
        }
        if (ReplyStatus != QStringLiteral("+OK")) {
            // No POP3 server (RFC 1939 greets with "+OK"): refused like a "-ERR" greeting, and nothing of the
            // login is sent to it. Its line has no status word to split off: it is kept whole for the failure.
            ReplyStatus.clear();
            ReplyText = QString::fromUtf8(greeting.value(0)).trimmed();
            AbandonSession();
            return;
        }
        FTimestamp = GreetingTimestamp(ReplyText);
        LoggedIn = false;
        Negotiate(implicitTls);
    });
}

// CAPA, and STLS when the server offers it on a clear connection. Once offered, TLS is never given up
// for a clear session: a refused or failed upgrade ends the session.
void TQelPOP::Negotiate(bool implicitTls) {
    ReadCapabilities();
    if (implicitTls || !Capabilities.contains(QStringLiteral("STLS"))) {
        return;
    }
    SendCommand(QByteArrayLiteral("STLS"));
    ReadResponse();
    if (Failed) {
        ErrorRoutine(&FStream, net::SocketTlsFailed,
                     QStringLiteral("The server offered STLS but refused it: %1").arg(ReplyText));
        return;
    }
    if (!FStream.StartTls()) {
        StreamFailed();
    }
    // What the server announced before TLS may have been forged on the way (RFC 2595).
    ReadCapabilities();
}

bool TQelPOP::ReadCapabilities() {
    Capabilities.clear();
    SaslMechanisms.clear();
    SendCommand(QByteArrayLiteral("CAPA"));
    ReadResponse();
    if (Failed) {
        // Servers older than CAPA refuse it; that is no failure of the session.
        Failed = false;
        return false;
    }
    QByteArray line;
    for (int count = 0;; ++count) {
        if (count > net::limits::ResponseLines) {
            LimitExceeded(
                QStringLiteral("The server's CAPA answer went on past %1 lines.").arg(net::limits::ResponseLines));
        }
        ReadDataLine(line, net::limits::ReplyLine);
        const QByteArrayView text = net::WithoutLineEnd(line).trimmed();
        if (text == ".") {
            return true;
        }
        const QStringList words = QString::fromLatin1(text).toUpper().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            continue;
        }
        Capabilities << words.first();
        if (words.first() == QStringLiteral("SASL")) {
            SaslMechanisms << words.mid(1);
        }
    }
}

void TQelPOP::CountMessages() {
    try {
        SendCommand(QByteArrayLiteral("STAT"));
        ReadResponse();
        if (Failed) {
            ErrorRoutine(this, ErrStatOrUidl, ReplyText);
            return;
        }
        qint64 count = 0;
        const bool number = NumberInReply(1, count);
        if (number ? count > std::numeric_limits<int>::max()
                   : IsDigits(ReplyText.section(u' ', 0, 0, QString::SectionSkipEmpty))) {
            // A count no counter holds is no count of 0: the mailbox can't be walked as reported.
            ErrorRoutine(this, ErrStatOrUidl,
                         QStringLiteral("The server reported a message count too large to count: %1").arg(ReplyText));
            return;
        }
        MessageCount = number ? int(count) : 0;
        NewMessageCount = 0;
        LastSupported = true;
        SendCommand(QByteArrayLiteral("LAST"));
        ReadResponse();
        if (Failed) {
            LastSupported = false;
            return;
        }
        qint64 last = 0;
        NewMessageCount = MessageCount - (NumberInReply(1, last) && last <= MessageCount && last >= 0 ? int(last) : 0);
    } catch (const ECanceled&) {
    }
}

bool TQelPOP::Retrieve(int MsgIndex, TQelMsg& Msg) {
    return Fetch(MsgIndex, Msg, false);
}

bool TQelPOP::RetrieveHeader(int MsgIndex, TQelMsg& Msg) {
    return Fetch(MsgIndex, Msg, true);
}

bool TQelPOP::Fetch(int n, TQelMsg& msg, bool headerOnly) {
    if (!Connected) {
        throw net::EInvalidOperation("Not connected.");
    }
    if (OnBeforeRetrieve) {
        OnBeforeRetrieve(this, n);
    }
    try {
        const QByteArray number = QByteArray::number(n);
        SendCommand("LIST " + number);
        const TExpected expected = ExpectedSize();
        SendCommand(headerOnly ? "TOP " + number + " 0" : "RETR " + number);
        return ReceiveMessage(n, msg, expected, headerOnly);
    } catch (const ECanceled&) {
        return false;
    }
}

// Reads a LIST reply; a refused LIST or one without a usable size gives the unknown size, and leaves only
// MaxMessageBytes to bound the answer.
TQelPOP::TExpected TQelPOP::ExpectedSize() {
    ReadResponse();
    qint64 size = 0;
    if (Failed || !NumberInReply(2, size) || size <= 0) {
        return {UnknownSize, MaxMessageBytes};
    }
    return {size, std::min(MaxMessageBytes, size + net::limits::MessageSlack(size))};
}

bool TQelPOP::ReceiveMessage(int n, TQelMsg& msg, const TExpected& expected, bool headerOnly, bool uidlSent) {
    // A header is short whatever the size; a whole message may take the time its bytes need on a slow line.
    StartAnswerDeadline(headerOnly ? -1
                                   : FStream.TimeOut() + expected.Allowed * 1000 / net::limits::SlowestBytesPerSecond);
    ReadResponse();
    if (Failed) {
        ErrorRoutine(this, ErrRetrieve, ReplyText);
        return false;
    }
    Percent = 0;
    net::ProgressMarks marks(RetrieveProgressStep);
    // The status line counts towards the bytes received, as do the terminator and every line end.
    qint64 received = LastReplySize();
    // The message is gathered as one text, the form the parser takes, so that it is held only once.
    QByteArray raw;
    // A header is a small part of the listed size, however large the message.
    raw.reserve(headerOnly ? HeaderReserve : qsizetype(std::min<qint64>(expected.Size + expected.Size / 16, 64 << 20)));
    AdviseLargePages(raw);
    // Lines are looked at in the stream's own buffer; only the pieces of a line longer than a piece are joined.
    QByteArrayView line;
    QByteArray joined;
    for (;;) {
        if (!FStream.ReadLineView(line, net::limits::DataPiece)) {
            StreamFailed();
        }
        if (!line.endsWith('\n')) {
            joined.append(line);
            CheckReceived(received + joined.size(), expected);
            continue;
        }
        if (!joined.isEmpty()) {
            joined.append(line);
            line = joined;
        }
        if (FCanceled.load()) {
            // The rest of the answer is still on its way: the session can't go on.
            AbandonSession();
            return false;
        }
        received += line.size();
        CheckReceived(received, expected);
        const QByteArrayView text = net::WithoutLineEnd(line);
        if (text == ".") {
            if (Percent < 100 && OnRetrieveProgress) {
                OnRetrieveProgress(this, 100);
            }
            msg.SetRawMail(raw);
            msg.Size = quint32(std::min<qint64>(expected.Size, std::numeric_limits<quint32>::max()));
            if (GetUIDLsOnRetrieve) {
                // In a pipelined batch the UIDL command went out with the others: its answer is next in line.
                msg.UIDL = (uidlSent ? UidlReply() : GetUIDL(n)).toUtf8();
            }
            if (OnAfterRetrieve) {
                OnAfterRetrieve(this);
            }
            return true;
        }
        raw.append(text.size() > 1 && text.startsWith('.') ? text.sliced(1) : text);
        raw.append("\r\n", 2);
        joined.clear();
        if (!FStream.HasBufferedData()) {
            Progress(received, expected.Size, marks);
        }
    }
}

// Ends the session when the answer has gone past the bytes it may take.
void TQelPOP::CheckReceived(qint64 received, const TExpected& expected) {
    if (received > expected.Allowed) {
        LimitExceeded(QStringLiteral("The server sent more than %1 bytes for a message of %2.")
                          .arg(expected.Allowed)
                          .arg(expected.Size));
    }
}

// One event per received block that passes the next mark, as a listener showing a gauge expects.
void TQelPOP::Progress(qint64 received, qint64 expected, net::ProgressMarks& marks) {
    const qint64 percent = net::RoundedPercent(received, expected);
    Percent = int(std::min<qint64>(percent, std::numeric_limits<int>::max()));
    if (marks.Reached(percent) && OnRetrieveProgress) {
        OnRetrieveProgress(this, Percent);
    }
}

int TQelPOP::RetrieveAllHeaders(TQelMsgList& MsgList) {
    MsgList.Clear();
    FMadeMessages.removeIf([](const QPointer<TQelMsg>& m) { return m.isNull(); });
    // Numbers stay valid for the whole session, so deleted messages still count towards the highest one;
    // walking to MessageCount alone would leave the last messages out after a delete.
    const qint64 numbers = qint64(MessageCount) + DeletedList.size();
    const int total = int(std::min<qint64>(numbers, std::max(0, MaxListCount)));
    NotListed = int(numbers - total);
    if (Connected && Pipelining()) {
        return RetrieveAllPipelined(MsgList, total);
    }
    int count = 0;
    for (int n = 1; n <= total; ++n) {
        if (DeletedList.contains(QString::number(n))) {
            continue;
        }
        auto* msg = MakeMessage();
        RetrieveHeader(n, *msg);
        if (Canceled()) {
            delete msg;
            break;
        }
        MsgList.Add(msg);
        ++count;
    }
    return count;
}

QByteArrayList TQelPOP::WalkCommands(int n) const {
    const QByteArray number = QByteArray::number(n);
    QByteArrayList commands{"LIST " + number, "TOP " + number + " 0"};
    if (GetUIDLsOnRetrieve) {
        commands << "UIDL " + number;
    }
    return commands;
}

// The same walk with LIST and TOP sent ahead of their answers (RFC 2449 PIPELINING), with the same results
// and events: a sliding window of commands in flight, bounded by their bytes, instead of one round trip per
// command. The stream never waits for the server to take the commands, so a server that stops reading
// until its answers are read can't stall the walk; the window bounds what is queued on either side.
int TQelPOP::RetrieveAllPipelined(TQelMsgList& list, int total) {
    QSet<int> deleted;
    for (const QString& number : std::as_const(DeletedList)) {
        deleted.insert(number.toInt());
    }
    QList<int> walk;
    walk.reserve(total);
    for (int n = 1; n <= total; ++n) {
        if (!deleted.contains(n)) {
            walk << n;
        }
    }
    // Bytes of the commands of each message sent and not yet answered, oldest first.
    QList<qsizetype> inFlight;
    qsizetype outstanding = 0;
    qsizetype sent = 0;
    int count = 0;
    try {
        for (const int n : std::as_const(walk)) {
            if (!Connected) {
                throw net::EInvalidOperation("Not connected.");
            }
            if (outstanding <= PipelineWindow / 2 && sent < walk.size()) {
                QByteArrayList commands;
                while (sent < walk.size() && (outstanding == 0 || outstanding < PipelineWindow)) {
                    const QByteArrayList more = WalkCommands(walk[sent++]);
                    qsizetype bytes = 0;
                    for (const QByteArray& command : more) {
                        bytes += command.size() + 2;
                    }
                    commands += more;
                    inFlight << bytes;
                    outstanding += bytes;
                }
                SendCommands(commands);
            }
            auto* msg = MakeMessage();
            if (OnBeforeRetrieve) {
                OnBeforeRetrieve(this, n);
            }
            // Each answer gets the time of one.
            StartAnswerDeadline();
            const TExpected expected = ExpectedSize();
            ReceiveMessage(n, *msg, expected, true, true);
            outstanding -= inFlight.takeFirst();
            if (Canceled()) {
                delete msg;
                // Answers to the commands in flight are still on their way: the session can't go on.
                AbandonSession();
                return count;
            }
            list.Add(msg);
            ++count;
        }
    } catch (const ECanceled&) {
        return count;
    }
    return count;
}

void TQelPOP::Delete(int MsgIndex) {
    if (!Connected) {
        throw net::EInvalidOperation("Not connected.");
    }
    if (Canceled()) {
        return;
    }
    try {
        SendCommand("DELE " + QByteArray::number(MsgIndex));
        ReadResponse();
    } catch (const ECanceled&) {
        return;
    }
    if (Failed) {
        ErrorRoutine(this, ErrDelete, ReplyText);
        return;
    }
    DeletedList << QString::number(MsgIndex);
    --MessageCount;
    if (OnDelete) {
        OnDelete(this, MsgIndex);
    }
}

QString TQelPOP::GetUIDL(int MsgIndex) {
    try {
        SendCommand("UIDL " + QByteArray::number(MsgIndex));
    } catch (const ECanceled&) {
        return {};
    }
    return UidlReply();
}

QString TQelPOP::UidlReply() {
    try {
        ReadResponse();
    } catch (const ECanceled&) {
        return {};
    }
    if (Failed) {
        ErrorRoutine(this, ErrStatOrUidl, ReplyText);
        return {};
    }
    const qsizetype blank = ReplyText.indexOf(u' ');
    return blank < 0 ? ReplyText : ReplyText.mid(blank + 1);
}

void TQelPOP::Quit() {
    if (!Connected) {
        return;
    }
    try {
        SendCommand(QByteArrayLiteral("QUIT"));
        ReadResponse();
    } catch (const ECanceled&) {
        return;
    }
    if (Failed) {
        ErrorRoutine(this, ErrQuit, ReplyText);
        return;
    }
    DeletedList.clear();
    DropSession();
}

void TQelPOP::TakeReply(QByteArrayView text) {
    // Thousands of answers come in a header walk: the usual words need no conversion.
    const QByteArrayView status = text.first(std::min<qsizetype>(4, text.size())).trimmed();
    if (status == "+OK") {
        ReplyStatus = QStringLiteral("+OK");
    } else if (status == "-ERR") {
        ReplyStatus = QStringLiteral("-ERR");
    } else {
        ReplyStatus = QString::fromUtf8(status);
    }
    FReplyBytes = (text.size() > 4 ? text.sliced(4) : QByteArrayView()).trimmed().toByteArray();
    ReplyText = FReplyBytes.isEmpty() ? QString() : QString::fromUtf8(FReplyBytes).trimmed();
    Failed = status == "-ERR";
}

// The words of a reply are split by blanks, as a person reads them; a number is digits only.
bool TQelPOP::NumberInReply(int word, qint64& value) const {
    QByteArrayView rest = FReplyBytes;
    for (int i = 1;; ++i) {
        while (!rest.isEmpty() && rest.front() == ' ') {
            rest = rest.sliced(1);
        }
        if (rest.isEmpty() || word < 1) {
            return false;
        }
        const qsizetype blank = rest.indexOf(' ');
        const QByteArrayView found = blank < 0 ? rest : rest.first(blank);
        if (i == word) {
            bool ok = false;
            value = found.toLongLong(&ok);
            return ok && value >= 0;
        }
        rest = rest.sliced(found.size());
    }
}
