// SPDX-License-Identifier: GPL-3.0-or-later
// The small text helpers, as one table per function.
#include "core/TextHelpers.h"

#include <QTest>

using namespace core;

// Each helper has a _data table and a test that fetches one row and compares one call, so the rows
// fix the edge cases callers may rely on.
class TestTextHelpers : public QObject {
    Q_OBJECT
private slots:
    // Positions here are 1-based: CopyFrom("abcdef", 2, 3) starts at the second character and
    // gives "bcd".
    void copyFrom_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // A start one past the last character gives an empty string, not a failure.
        QTest::newRow("beyond the end") << "abc" << 4 << 1 << "";
        // A count of 0 is not an empty slice: it takes everything from the start position, as a
        // count reaching past the end does.
        QTest::newRow("count 0 takes the rest") << "abc" << 2 << 0 << "bc";
        QTest::newRow("count past the end") << "abc" << 2 << 9 << "bc";
        QTest::newRow("inside") << "abcdef" << 2 << 3 << "bcd";
        // A negative count also takes the rest, which from position 1 is the whole text.
        QTest::newRow("negative count") << "abc" << 1 << -5 << "abc";
        QTest::newRow("empty text") << "" << 1 << 1 << "";
    }
    void copyFrom() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(CopyFrom(text, from, count), expected);
    }

    void rightPart_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // Asking for more characters than the text holds gives "", not the whole text; asking for
        // exactly its length gives the whole text.
        QTest::newRow("longer than the text") << "abc" << 4 << "";
        QTest::newRow("last two") << "abc" << 2 << "bc";
        QTest::newRow("whole") << "abc" << 3 << "abc";
        QTest::newRow("none") << "abc" << 0 << "";
    }
    void rightPart() {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(RightPart(text, n), expected);
    }

    void isNumberText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Blanks and control characters around the number are ignored, while a blank inside it
        // makes the result false.
        QTest::newRow("number in blanks") << " 42 " << true;
        QTest::newRow("control characters around") << "\t7\r\n" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only blanks") << "   " << false;
        QTest::newRow("digit and letter") << "1a" << false;
        // A sign alone or a sign between digits counts as number text; among these rows only a
        // letter or an inner blank is rejected.
        QTest::newRow("lone sign") << "-" << true;
        QTest::newRow("sign between digits") << "1-2" << true;
        QTest::newRow("inner blank") << "1 2" << false;
    }
    void isNumberText() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(IsNumberText(text), expected);
    }

    void startsWithDigit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("digit") << "9abc" << true;
        QTest::newRow("letter") << "a9" << false;
        QTest::newRow("empty") << "" << false;
        // No trimming is done here: a leading blank makes the result false.
        QTest::newRow("blank first") << " 1" << false;
    }
    void startsWithDigit() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(StartsWithDigit(text), expected);
    }

    // Position is 1-based as in CopyFrom; oldLength characters at it are removed and newText is
    // put in their place.
    void replaceAt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<int>("oldLength");
        QTest::addColumn<QString>("expected");
        // At position 7 of "hello world" with length 5, "world" is replaced by "there".
        QTest::newRow("replace") << "hello world" << 7 << "there" << 5 << "hello there";
        QTest::newRow("insert only") << "abc" << 2 << "XY" << 0 << "aXYbc";
        QTest::newRow("delete only") << "abcdef" << 3 << "" << 2 << "abef";
        // A negative old length removes nothing, and position 1 inserts before the first
        // character.
        QTest::newRow("negative length deletes nothing") << "abc" << 1 << "Z" << -3 << "Zabc";
        // Position 4 of a three-character text appends, though oldLength asks for one character
        // beyond the end.
        QTest::newRow("at the end") << "abc" << 4 << "d" << 1 << "abcd";
    }
    void replaceAt() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, newText);
        QFETCH(int, oldLength);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceAt(text, position, newText, oldLength), expected);
    }

    void replaceAll_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("findText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR LF to CR CR") << "a\r\nb\r\nc\r\n"
                                        << "\r\n"
                                        << "\r\r"
                                        << "a\r\rb\r\rc\r\r";
        // Matches next to each other are each replaced: "xababy" holds two "ab" and gives "xccy".
        QTest::newRow("two in a row shrink") << "xababy"
                                             << "ab"
                                             << "c"
                                             << "xccy";
        // The inserted text is not searched again, so a new text that holds the find text ends:
        // "aa" gives "aaaa".
        QTest::newRow("new text holds the find text") << "aa"
                                                      << "a"
                                                      << "aa"
                                                      << "aaaa";
        QTest::newRow("not found") << "abc"
                                   << "z"
                                   << "y"
                                   << "abc";
        // An empty find text returns the text unchanged instead of matching between every
        // character.
        QTest::newRow("empty find text") << "abc"
                                         << ""
                                         << "y"
                                         << "abc";
        QTest::newRow("to nothing") << "a-b-c"
                                    << "-"
                                    << ""
                                    << "abc";
        // Removing "cid:" leaves the bare part name inside the attribute.
        QTest::newRow("cid references") << "<img src=\"cid:p1\">"
                                        << "cid:"
                                        << ""
                                        << "<img src=\"p1\">";
    }
    void replaceAll() {
        QFETCH(QString, text);
        QFETCH(QString, findText);
        QFETCH(QString, newText);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceAll(text, findText, newText), expected);
    }
};

// QTEST_APPLESS_MAIN creates no application object, which these pure string functions don't need.
QTEST_APPLESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
