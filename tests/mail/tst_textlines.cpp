// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TextLines.h"

#include <QtTest>

namespace {

QByteArrayList ByIndex(const TTextLines& lines) {
    QByteArrayList out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        out << lines.at(i).toByteArray();
    return out;
}

} // namespace

class TestTextLines : public QObject {
    Q_OBJECT

private slots:
    void sharedTextSplitsAtLineEnds_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QByteArrayList{"one", "two"};
        QTest::newRow("LF, no end on the last") << QByteArray("one\ntwo") << QByteArrayList{"one", "two"};
        QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\n\n") << QByteArrayList{"", "", "x", ""};
        QTest::newRow("a CR inside a line stays") << QByteArray("a\rb\r\nc\r") << QByteArrayList{"a\rb", "c"};
        QTest::newRow("one line end alone") << QByteArray("\n") << QByteArrayList{""};
    }

    void sharedTextSplitsAtLineEnds() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, lines);
        TTextLines list;
        list.appendShared(text, text);
        QCOMPARE(list.toList(), lines);
        QCOMPARE(ByIndex(list), lines);
        QCOMPARE(list.join('|'), lines.join('|'));
    }

    // Lines appended one by one and lines taken from several texts, interleaved: reading by index, by
    // iterator and as a list agree, and two lists built differently compare equal.
    void mixedBlocksReadInOrder() {
        const QByteArray first("a\r\nb\r\n");
        const QByteArray second("holder prefix|c\nd");
        TTextLines list;
        list.append("start");
        list.appendShared(first, first);
        list << "middle"
             << "";
        list.appendShared(second, QByteArrayView(second).sliced(second.indexOf('|') + 1));
        list.append("end");
        const QByteArrayList expected{"start", "a", "b", "middle", "", "c", "d", "end"};
        QCOMPARE(list.toList(), expected);
        QCOMPARE(ByIndex(list), expected);
        QCOMPARE(list.first(), QByteArrayView("start"));
        QCOMPARE(list.last(), QByteArrayView("end"));
        QVERIFY(list.contains("middle"));
        QVERIFY(!list.contains("holder prefix"));
        QVERIFY(list == TTextLines(expected));
        QVERIFY(list != TTextLines({"start"}));
        QCOMPARE(list.join('\n'), expected.join('\n'));
    }

    // Copies are values: appending to one leaves the other, and a copy outlives the texts it was taken from.
    void copiesAreIndependent() {
        TTextLines original;
        {
            QByteArray text("x\ny\n");
            original.appendShared(text, text);
            original.append("own");
            TTextLines copy = original;
            copy.append("copy only");
            original.append("original only");
            QCOMPARE(copy.toList(), (QByteArrayList{"x", "y", "own", "copy only"}));
            text[0] = '!'; // detaches: the lines hold the bytes they were given
        }
        QCOMPARE(original.toList(), (QByteArrayList{"x", "y", "own", "original only"}));
        original.clear();
        QVERIFY(original.isEmpty());
        QCOMPARE(original.join('\n'), QByteArray());
        QVERIFY(original.begin() == original.end());
    }

    // A text the holder does not own, or that lies outside it, is copied: the list never reads memory that
    // its caller may free or change.
    void foreignBytesAreCopied() {
        char buffer[] = "left\nright";
        const QByteArray raw = QByteArray::fromRawData(buffer, qsizetype(sizeof buffer) - 1);
        TTextLines list;
        list.appendShared(raw, raw);
        const QByteArray other("elsewhere");
        list.appendShared(other, QByteArrayView("not inside\n"));
        buffer[0] = '#';
        QCOMPARE(list.toList(), (QByteArrayList{"left", "right", "not inside"}));
    }

    void emptyTextAddsNothing() {
        TTextLines list;
        list.appendShared(QByteArray("abc"), QByteArrayView());
        QVERIFY(list.isEmpty());
        list.append(QByteArrayView());
        QCOMPARE(list.toList(), QByteArrayList{QByteArray()});
    }
};

QTEST_APPLESS_MAIN(TestTextLines)
#include "tst_textlines.moc"
