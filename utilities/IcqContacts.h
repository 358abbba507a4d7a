// The ICQ contact file "ZanCQ.bkm" and the status table the ICQ windows share.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

namespace utilities {

inline constexpr char IcqContactFileName[] = "ZanCQ.bkm";

struct IcqContact {
    QString Number;
    QString Name;
};

// One line of the file: CR and LF become blanks, the line is trimmed, the number is what comes before the
// first "|" and the name what comes after the last; a line without "|" is the number " " and the whole line.
IcqContact ParseContactLine(QString line);
// The file's contacts in order; none when it is absent. Lines end with CR, LF or CR LF.
QList<IcqContact> LoadContacts(const QString& path);
// Writes number "|" name per contact, each line ended by CR LF, replacing the file at once; with no contact
// the file is deleted. False when it could not be written.
bool SaveContacts(const QString& path, const QList<IcqContact>& contacts);

// A contact number: decimal digits only, 1 to 4294967295.
bool IsContactNumber(const QString& text, quint32* number = nullptr);
// A name that would shift the file's fields or lines.
bool IsContactNameStorable(const QString& name);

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
