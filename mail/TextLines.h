// SPDX-License-Identifier: GPL-3.0-or-later
// The body text of a message, a line at a time, held in a few shared blocks rather than a value per line.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

// A received body of short lines, kept as one value per line, costs a third of its size again in line
// headers alone. Here a line is a span of eight bytes into a block: the block is the message's own memory
// when the text was taken from it, or a buffer of this list's own for lines appended one by one.
// A line is read as a QByteArrayView that lives as long as the list is neither changed nor destroyed;
// copies of the list share the blocks and are values of their own.
class TTextLines {
public:
    class const_iterator;

    TTextLines() = default;
    TTextLines(std::initializer_list<QByteArrayView> lines);
    // Lines as a list of their own; each is copied. Not explicit: callers fill Text from a list.
    TTextLines(const QByteArrayList& lines);

    qsizetype size() const { return qsizetype(FLines.size()); }
    bool isEmpty() const { return FLines.empty(); }
    QByteArrayView at(qsizetype index) const;
    QByteArrayView operator[](qsizetype index) const { return at(index); }
    QByteArrayView first() const { return at(0); }
    QByteArrayView last() const { return at(size() - 1); }
    bool contains(QByteArrayView line) const;

    // Copies the line (which holds no line end) to the end of the list.
    void append(QByteArrayView line);
    TTextLines& operator<<(QByteArrayView line) {
        append(line);
        return *this;
    }
    // Takes every line of text (ended by LF, CR LF or its end) without copying it: the lines keep holder,
    // which text must lie in, alive. An empty text adds no line; a text ending in a line end adds no
    // empty line after it.
    void appendShared(const QByteArray& holder, QByteArrayView text);
    void clear();

    QByteArray join(char separator) const;
    QByteArrayList toList() const;
    // Every line as a view, valid while the list is neither changed nor destroyed.
    QList<QByteArrayView> toViews() const;

    const_iterator begin() const;
    const_iterator end() const;

    friend bool operator==(const TTextLines& a, const TTextLines& b);
    friend bool operator!=(const TTextLines& a, const TTextLines& b) { return !(a == b); }

private:
    struct Span {
        std::uint32_t Offset;
        std::uint32_t Length;
    };
    // A span's offset counts from Base inside Holder; a holder larger than 4 GiB gets several blocks.
    struct Block {
        QByteArray Holder;
        qsizetype Base;
        qsizetype FirstLine;
        bool Own;
    };

    qsizetype BlockOf(qsizetype line) const;
    QByteArrayView View(const Block& block, Span span) const {
        return {block.Holder.constData() + block.Base + span.Offset, qsizetype(span.Length)};
    }

    std::vector<Block> FBlocks;
    std::vector<Span> FLines;

    friend class const_iterator;
};

class TTextLines::const_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QByteArrayView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = QByteArrayView;

    const_iterator() = default;
    QByteArrayView operator*() const {
        return FOwner->View(FOwner->FBlocks[size_t(FBlock)], FOwner->FLines[size_t(FLine)]);
    }
    const_iterator& operator++();
    const_iterator operator++(int) {
        const_iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.FLine == b.FLine; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.FLine != b.FLine; }

private:
    friend class TTextLines;
    const_iterator(const TTextLines* owner, qsizetype line, qsizetype block)
        : FOwner(owner), FLine(line), FBlock(block) {}
    const TTextLines* FOwner = nullptr;
    qsizetype FLine = 0;
    qsizetype FBlock = 0;
};
