// SPDX-License-Identifier: GPL-3.0-or-later
// The two file lists of the FTP client window: one row per folder entry, folders first, names case-folded.
#include "FtpFileList.h"

#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>

namespace utilities {

namespace {

// Folds only ASCII a to z to upper case and leaves every other code as it is, so "readme" and
// "README" compare equal, while "é" keeps its code and sorts after every ASCII letter.
QString Folded(const QString& name) {
    QString folded = name;
    for (QChar& c : folded)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return folded;
}

// The icons and type names come from the name alone: a remote file need not exist here.
QIcon IconOf(const ftp::TFtpEntry& entry, const QMimeType& type) {
    // Built once, on first use, and shared by both lists; a folder gets the generic folder icon
    // whatever its name.
    static const QFileIconProvider provider;
    if (entry.IsDirectory)
        return provider.icon(QAbstractFileIconProvider::Folder);
    // Tries the theme icon of the MIME type first, then the theme icon of its generic type, then
    // the provider's plain file icon.
    return QIcon::fromTheme(type.iconName(),
                            QIcon::fromTheme(type.genericIconName(), provider.icon(QAbstractFileIconProvider::File)));
}

} // namespace

bool TFtpListItem::operator<(const QTreeWidgetItem& other) const {
    const auto* that = dynamic_cast<const TFtpListItem*>(&other);
    // A row that is not a TFtpListItem counts as a file and is compared by its column 0 text.
    const bool thatFolder = that && that->Entry.IsDirectory;
    if (Entry.IsDirectory != thatFolder)
        return Entry.IsDirectory;
    return Folded(Entry.Name) < Folded(that ? that->Entry.Name : other.text(0));
}

QTreeWidget* MakeFileList(QWidget* parent, const QString& objectName) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(objectName);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Last Modified")});
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list->setColumnWidth(0, 120);
    list->setColumnWidth(1, 70);
    list->setColumnWidth(3, 90);
    // With header clicks off, the list stays sorted by column 0 ascending, so operator< alone
    // decides the order.
    list->header()->setSectionsClickable(false);
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    return list;
}

void AddEntry(QTreeWidget* list, const ftp::TFtpEntry& entry) {
    // MatchExtension looks only at the name, so a remote name is never opened as a local file.
    static const QMimeDatabase mimes;
    const QMimeType type = entry.IsDirectory ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
                                             : mimes.mimeTypeForFile(entry.Name, QMimeDatabase::MatchExtension);
    auto* item = new TFtpListItem(entry);
    item->setText(0, entry.Name);
    item->setIcon(0, IconOf(entry, type));
    if (!entry.IsDirectory)
        item->setText(1, ftp::FormatFileSize(entry.Size));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(2, type.comment());
    if (entry.LastWrite.isValid())
        item->setText(3, entry.LastWrite.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    // Sorting is on, so the row goes to its sorted place rather than to the end.
    list->addTopLevelItem(item);
}

QList<ftp::TFtpEntry> LocalEntries(const QString& folder) {
    QList<ftp::TFtpEntry> entries;
    const QDir dir(folder);
    // A folder that is missing or cannot be read yields an empty list rather than an error.
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        ftp::TFtpEntry entry;
        entry.Name = info.fileName();
        // isDir follows links, so a link to a folder becomes a folder entry with IsLink set.
        entry.IsDirectory = info.isDir();
        entry.IsLink = info.isSymLink();
        entry.Size = info.isDir() ? 0 : info.size();
        entry.LastWrite = info.lastModified();
        entries.append(entry);
    }
    return entries;
}

const ftp::TFtpEntry* SelectedEntry(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // Only the first selected row counts. The pointer refers to the row's own copy of the entry,
    // so it is no longer valid once that row is deleted, for example when the list is cleared.
    const auto* item = dynamic_cast<const TFtpListItem*>(selected.first());
    return item ? &item->Entry : nullptr;
}

bool IsDirectory(const QTreeWidgetItem* item) {
    const auto* entry = dynamic_cast<const TFtpListItem*>(item);
    // False for null and for rows that are not TFtpListItem.
    return entry && entry->Entry.IsDirectory;
}

} // namespace utilities
