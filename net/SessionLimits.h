// The bounds a session puts on what a server may send, in one place with the reason for each.
#pragma once

#include <QtGlobal>

namespace net::limits {

// A status or capability line is a few dozen bytes; anything longer is a broken or hostile server. The rest of
// such a line is read and dropped, so the next reply still starts where it should.
inline constexpr qsizetype ReplyLine = 64 * 1024;
// Message lines are read in pieces of this size, so that a line without end never has to be held whole before
// the message's own byte bound can stop it.
inline constexpr qsizetype DataPiece = 1 << 20;

} // namespace net::limits
