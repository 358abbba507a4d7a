// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TextLines.h"

#include "mail/LineCursor.h"

#include <algorithm>
#include <limits>

namespace {

// Spans hold 32-bit offsets and lengths, so a block reaches at most this many bytes past its base.
constexpr qsizetype MaxOffset = qsizetype(std::numeric_limits<std::uint32_t>::max());

} // namespace

TTextLines::TTextLines(std::initializer_list<QByteArrayView> lines) {
    for (const QByteArrayView line : lines)
        append(line);
}

TTextLines::TTextLines(const QByteArrayList& lines) {
    for (const QByteArray& line : lines)
        append(line);
}

qsizetype TTextLines::BlockOf(qsizetype line) const {
    // Blocks are few (one a text part, one for appended lines): the search is over a handful.
    const auto after = std::upper_bound(FBlocks.begin(), FBlocks.end(), line,
                                        [](qsizetype value, const Block& block) { return value < block.FirstLine; });
    return qsizetype(after - FBlocks.begin()) - 1;
}

QByteArrayView TTextLines::at(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size());
    return View(FBlocks[size_t(BlockOf(index))], FLines[size_t(index)]);
}

bool TTextLines::contains(QByteArrayView line) const {
    return std::any_of(begin(), end(), [line](QByteArrayView own) { return own == line; });
}

void TTextLines::append(QByteArrayView line) {
    // A new own block is opened when the last block is shared (message memory is never appended
    // to) or when the line would pass MaxOffset; its FirstLine is the index the line will get.
    if (FBlocks.empty() || !FBlocks.back().Own || FBlocks.back().Holder.size() + line.size() > MaxOffset)
        FBlocks.push_back({QByteArray(), 0, size(), true});
    QByteArray& holder = FBlocks.back().Holder;
    // A copy of this list may share the holder: appending detaches it, and the copy keeps the old bytes.
    const qsizetype offset = holder.size();
    // The holder may reallocate here; spans keep offsets rather than pointers, so earlier lines
    // stay correct, but views handed out before no longer are.
    holder.append(line);
    FLines.push_back({std::uint32_t(offset), std::uint32_t(line.size())});
}

void TTextLines::appendShared(const QByteArray& holder, QByteArrayView text) {
    if (text.isEmpty())
        return;
    const bool inside =
        text.data() >= holder.constData() && text.data() + text.size() <= holder.constData() + holder.size();
    // Bytes the holder does not own (raw data) could vanish under the list: those are copied once.
    QByteArray kept = holder;
    // After a copy the views are re-pointed at kept, so every offset below counts from kept's
    // data.
    if (!inside || kept.data_ptr().d_ptr() == nullptr) {
        kept = text.toByteArray();
        text = kept;
    }
    // A text has at most one line more than it has LFs; growing to at least double keeps repeated
    // calls from reallocating each time.
    const qsizetype needed = size() + text.count('\n') + 1;
    if (size_t(needed) > FLines.capacity())
        FLines.reserve(std::max(size_t(needed), 2 * FLines.capacity()));

    // A base of -1 forces a block for the first line; a further block, sharing the same kept,
    // starts whenever a line would end more than MaxOffset past the current base.
    qsizetype base = -1;
    LineCursor cursor(text);
    while (!cursor.AtEnd()) {
        const QByteArrayView line = cursor.Next();
        const qsizetype start = line.data() - kept.constData();
        if (base < 0 || start + line.size() - base > MaxOffset) {
            base = start;
            FBlocks.push_back({kept, base, size(), false});
        }
        FLines.push_back({std::uint32_t(start - base), std::uint32_t(line.size())});
    }
}

void TTextLines::clear() {
    FBlocks.clear();
    FLines.clear();
}

QByteArray TTextLines::join(char separator) const {
    QByteArray joined;
    // Separators plus line lengths: for "ab" and "c", 1 + 3 = 4 bytes.
    qsizetype total = FLines.empty() ? 0 : size() - 1;
    for (const Span span : FLines)
        total += span.Length;
    joined.reserve(total);
    bool first = true;
    for (const QByteArrayView line : *this) {
        if (!first)
            joined.append(separator);
        joined.append(line);
        first = false;
    }
    return joined;
}

QByteArrayList TTextLines::toList() const {
    QByteArrayList lines;
    lines.reserve(size());
    for (const QByteArrayView line : *this)
        lines.append(line.toByteArray());
    return lines;
}

QList<QByteArrayView> TTextLines::toViews() const {
    QList<QByteArrayView> views;
    views.reserve(size());
    for (const QByteArrayView line : *this)
        views.append(line);
    return views;
}

TTextLines::const_iterator TTextLines::begin() const {
    return {this, 0, 0};
}

TTextLines::const_iterator TTextLines::end() const {
    // Iterators compare only FLine, so the block index of end is never read.
    return {this, size(), qsizetype(FBlocks.size())};
}

TTextLines::const_iterator& TTextLines::const_iterator::operator++() {
    ++FLine;
    const auto& blocks = FOwner->FBlocks;
    // Moves to the block that holds the new line, so dereferencing needs no search.
    while (size_t(FBlock + 1) < blocks.size() && blocks[size_t(FBlock + 1)].FirstLine <= FLine)
        ++FBlock;
    return *this;
}

bool operator==(const TTextLines& a, const TTextLines& b) {
    // Sizes are compared first because std::equal with three iterators reads b only over a's
    // length.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
