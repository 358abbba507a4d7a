// SPDX-License-Identifier: GPL-3.0-or-later
// The bounds a session puts on what a server may send, in one place with the reason for each. Going past one
// ends the session like a failed socket (error routine, code net::SocketLimitExceeded), never by running out of
// memory or time.
#pragma once

#include <QtGlobal>

namespace net::limits {

// A status or capability line is a few dozen bytes; anything longer is a broken or hostile server. The rest of
// such a line is read and dropped, so the next reply still starts where it should.
inline constexpr qsizetype ReplyLine = 64 * 1024;
// Message lines are read in pieces of this size, so that a line without end never has to be held whole before
// the message's own byte bound can stop it.
inline constexpr qsizetype DataPiece = 1 << 20;
// A CAPA or EHLO answer names a few dozen capabilities, and a multi-line greeting has a handful of lines. Both
// come before TLS, so anyone on the path could otherwise make them endless.
inline constexpr int ResponseLines = 1000;
// The bytes of such a whole multi-line status answer: 1,000 lines of the usual length with room to spare, but
// far less than 1,000 lines of ReplyLine bytes.
inline constexpr qsizetype ResponseBytes = 1 << 20;
// LIST gives a message's size. What arrives also holds the status line, a stuffed dot on some lines and the
// terminator, and some servers count a line end as one byte: a quarter more and 64 KiB covers all of them.
inline constexpr qint64 MessageSlack(qint64 listedSize) {
    return listedSize / 4 + 64 * 1024;
}
// The bytes of one message whatever LIST said (or when it said nothing): far above any mail a server takes in,
// well below what a desktop can hold twice (the text and its parsed form).
inline constexpr qint64 MessageBytes = 256LL * 1024 * 1024;
// Messages a listing walks: far more than a mailbox that is read from a desktop holds, few enough that a STAT
// of two billion does not become two billion TOP commands.
inline constexpr int ListCount = 100000;
// The slowest transfer of a message that still counts as progress (a 128 kbit/s line): a RETR answer may take
// TimeOut plus the time its allowed bytes take at this rate, and no longer.
inline constexpr qint64 SlowestBytesPerSecond = 16 * 1024;

} // namespace net::limits
