// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ contact file "ZanCQ.bkm" and the status table the ICQ windows share.
#pragma once

#include "core/RecordFile.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <optional>

namespace utilities {

inline constexpr char IcqContactFileName[] = "ZanCQ.bkm";

struct IcqContact {
    QString Number;
    QString Name;
};

// One line of the file: CR and LF become blanks, the line is trimmed, the number is what comes before the
// first "|" and the name what comes after the last; a line without "|" is the number " " and the whole line.
IcqContact ParseContactLine(QString line);
// The contact a line holds: one whose text before the first "|" is a contact number; none for any other line.
std::optional<IcqContact> ContactOfLine(const QString& line);
// The file's lines, UTF-8 or 8-bit text; none when it is absent. Lines end with CR, LF or CR LF.
core::TRecordFile LoadContactFile(const QString& path);
// The contacts of the file's lines in order (ContactOfLine).
QList<IcqContact> ContactsOf(const core::TRecordFile& file);
// The file as read made to list the contacts in order: a line that holds no contact stays where it was, each
// contact line takes the next contact (its own bytes when it is a line read for that same contact), contacts past
// the file's lines are added as number "|" name. With no contact at all it has no line.
core::TRecordFile ContactFileFor(const core::TRecordFile& read, const QList<IcqContact>& contacts);
// Replaces the file at once, each line ended by CR LF; with no line the file is deleted. False when it could
// not be done.
bool SaveContactFile(const QString& path, const core::TRecordFile& file);

// A contact number: decimal digits only, 1 to 4294967295.
bool IsContactNumber(const QString& text, quint32* number = nullptr);
// A name that would shift the file's fields or lines, or that the file's encoding cannot hold.
bool IsContactNameStorable(const QString& name, core::TFileEncoding encoding = core::TFileEncoding::Utf8);

// The status selector's entries: index 0 is off line.
struct IcqStatus {
    quint32 Code;
    const char* LoginMessage;
    const char* ChangeMessage;
    const char* ContactText;
};
inline constexpr int IcqStatusCount = 8;
const IcqStatus& IcqStatusAt(int index);
// The contact status text of a code; empty for a code outside the table.
QString IcqContactStatusText(quint32 code);
// The index of a code in the table (1..7), or -1.
int IcqStatusIndexOf(quint32 code);
// The 57x32 picture of a status index, drawn here.
QPixmap IcqStatusPicture(int index);

} // namespace utilities
