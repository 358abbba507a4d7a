// SPDX-License-Identifier: GPL-3.0-or-later
// The two file lists of the FTP client window: one row per folder entry, folders first, names case-folded.
#pragma once

#include "ftp/FtpListing.h"

#include <QTreeWidget>

namespace utilities {

// A row that keeps its own copy of the entry it was made from.
class TFtpListItem : public QTreeWidgetItem {
public:
    explicit TFtpListItem(const ftp::TFtpEntry& entry) : Entry(entry) {}
    ftp::TFtpEntry Entry;
    // Two folders or two files by name with a to z folded to upper case, code by code; otherwise the folder first.
    bool operator<(const QTreeWidgetItem& other) const override;
};

// A list view in report style with the columns Name, Size, Type and Last Modified, sorted by the rule above.
QTreeWidget* MakeFileList(QWidget* parent, const QString& objectName);
// Adds one row: the name, the size text (none for a folder), the system's icon and type name for the name, the
// last-write time as "dd/MM/yyyy hh:mm:ss" as the entry gives it.
void AddEntry(QTreeWidget* list, const ftp::TFtpEntry& entry);
// Every entry of a local folder but "." and "..", hidden ones too; none when it cannot be read.
QList<ftp::TFtpEntry> LocalEntries(const QString& folder);
// The entry of the selected row, or null.
const ftp::TFtpEntry* SelectedEntry(const QTreeWidget* list);
bool IsDirectory(const QTreeWidgetItem* item);

} // namespace utilities
