// SPDX-License-Identifier: GPL-3.0-or-later
// A skin's coord.ini read as a table: names in any case, numbers, flags, alignments and colour texts.
#include "appearance/skin/CoordIni.h"
#include "appearance/skin/SkinColour.h"

#include <QTest>

using namespace skin;

namespace {
// Sample text for the value rows. It holds comment lines, a key before any section, a repeated
// SkinHue, a value with trailing blanks, a value that contains '=', and a second [Main] header.
// The rows expect SkinHue to read "120", expect "orphan" not to be found, and expect
// SkinRedIntensity from the second [Main] not to be found.
const QByteArray kSample = "; comment line\n"
                           "orphan=before any section\n"
                           "[Main]\n"
                           "SkinHue = 120 \n"
                           "SkinHue=200\n"
                           "# another comment\n"
                           "[iptime]\n"
                           "FONT=Courier New\n"
                           "Empty=\n"
                           "Equals=a=b\n"
                           "[Main]\n"
                           "SkinRedIntensity=5\n";

// Packs red into the low byte, green into the next and blue into the third, the order core::TColor
// uses in these rows: rgb(255, 128, 0) is 0x0080FF, or 33023.
core::TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
} // namespace

// Data-driven Qt tests: each foo_data slot adds columns and named rows, and QTest runs the
// matching foo slot once per row, with QFETCH picking that row's values.
class TestCoordIni : public QObject {
    Q_OBJECT
private slots:
    // A row with present false carries an empty value only to fill the column; values never
    // compares it against a found value.
    void values_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        // "SkinHue = 120 " comes before "SkinHue=200", so this row expects both the trimming and
        // the first-occurrence rule.
        QTest::newRow("blanks trimmed, first wins") << "Main"
                                                    << "SkinHue" << true << "120";
        QTest::newRow("section and key in any case") << "MAIN"
                                                     << "skinhue" << true << "120";
        QTest::newRow("lower-case section") << "IPTime"
                                            << "Font" << true << "Courier New";
        QTest::newRow("empty value is present") << "IPTime"
                                                << "Empty" << true << "";
        QTest::newRow("value keeps later equals") << "IPTime"
                                                  << "Equals" << true << "a=b";
        QTest::newRow("comment is no key") << "Main"
                                           << "# another comment" << false << "";
        QTest::newRow("key before any section") << ""
                                                << "orphan" << false << "";
        QTest::newRow("repeated section not read") << "Main"
                                                   << "SkinRedIntensity" << false << "";
        QTest::newRow("missing section") << "TextDNS"
                                         << "Font" << false << "";
    }
    // Checks Value and ReadString against the same row. ReadString must give the stored text
    // exactly when Value has one, and "dflt" otherwise. So an empty stored value must come back as
    // "" and not as the default.
    void values() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, present);
        QFETCH(QString, value);
        const CoordIni ini = CoordIni::FromText(kSample);
        const auto found = ini.Value(section, key);
        QCOMPARE(found.has_value(), present);
        if (present)
            QCOMPARE(*found, value);
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("dflt")), present ? value : QStringLiteral("dflt"));
    }

    // Decimal with a sign and outer blanks, 0x, 0X and $ hex prefixes in either letter case are
    // expected to parse ("$ff" is 255). Any text that is not wholly one int gives the caller's
    // default of -1, including 99999999999, which is above the 32-bit int maximum.
    void integers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "240" << 240;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("blanks") << "  7  " << 7;
        QTest::newRow("0x") << "0x1F" << 31;
        QTest::newRow("0X") << "0X10" << 16;
        QTest::newRow("dollar") << "$20" << 32;
        QTest::newRow("dollar lower digits") << "$ff" << 255;
        QTest::newRow("trailing letters: default") << "12px" << -1;
        QTest::newRow("fraction: default") << "1.5" << -1;
        QTest::newRow("empty: default") << "" << -1;
        QTest::newRow("bare 0x: default") << "0x" << -1;
        QTest::newRow("too large: default") << "99999999999" << -1;
    }
    void integers() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // The key is written as "left" and read as "Left", so every row here also relies on keys
        // matching in any case.
        const CoordIni ini = CoordIni::FromText("[Tracker]\nleft=" + text.toUtf8() + "\n");
        QCOMPARE(ini.ReadInteger(QStringLiteral("Tracker"), QStringLiteral("Left"), -1), expected);
    }

    // Only "true" in some letter case makes the label bold; "yes" and "1" do not count.
    void fontBold_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("empty") << "" << false;
    }
    void fontBold() {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        const CoordIni ini = CoordIni::FromText("[IPDate]\nFontBold=" + text.toUtf8() + "\n");
        // Bold comes through ReadLabelStyle rather than a direct read, so this checks the flag
        // parsing the label code actually uses.
        QCOMPARE(ReadLabelStyle(ini, QStringLiteral("IPDate")).Bold, bold);
    }

    // Left and right are matched in any case; every other text, including "middle" and an empty
    // value, is expected to give AlignHCenter.
    void alignment_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::newRow("LEFT") << "LEFT" << int(Qt::AlignLeft);
        QTest::newRow("left") << "left" << int(Qt::AlignLeft);
        QTest::newRow("right") << "right" << int(Qt::AlignRight);
        QTest::newRow("Right") << "Right" << int(Qt::AlignRight);
        QTest::newRow("Center") << "Center" << int(Qt::AlignHCenter);
        QTest::newRow("middle") << "middle" << int(Qt::AlignHCenter);
        QTest::newRow("empty") << "" << int(Qt::AlignHCenter);
    }
    void alignment() {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        const CoordIni ini = CoordIni::FromText("[TextDNS]\nAlignment=" + text.toUtf8() + "\n");
        QCOMPARE(int(ReadLabelStyle(ini, QStringLiteral("TextDNS")).Alignment), alignment);
    }

    // IsVerticalText takes the text itself rather than an ini, and is true only for "vertical" in
    // some letter case.
    void orientation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("VERTICAL") << "VERTICAL" << true;
        QTest::newRow("vertical") << "vertical" << true;
        QTest::newRow("horizontal") << "horizontal" << false;
        QTest::newRow("Diagonal") << "Diagonal" << false;
        QTest::newRow("empty") << "" << false;
    }
    void orientation() {
        QFETCH(QString, text);
        QFETCH(bool, vertical);
        QCOMPARE(IsVerticalText(text), vertical);
    }

    // With no section at all, every label field has a default. FontColor is expected to hold 0
    // rather than be empty.
    void labelDefaults() {
        const LabelStyle style = ReadLabelStyle(CoordIni::FromText(""), QStringLiteral("IPTime"));
        QCOMPARE(style.Font, QStringLiteral("Arial"));
        QCOMPARE(style.FontSize, 10);
        QCOMPARE(style.Bold, false);
        QCOMPARE(style.FontColor, std::optional<core::TColor>(0));
        QCOMPARE(int(style.Alignment), int(Qt::AlignHCenter));
    }

    // An empty ini must give hue 0 and all three intensities at 100.
    void skinColours() {
        const SkinColours none = ReadSkinColours(CoordIni::FromText(""));
        QCOMPARE(none.Hue, 0);
        QCOMPARE(none.Red, 100);
        QCOMPARE(none.Green, 100);
        QCOMPARE(none.Blue, 100);
        // The section and key are written in lower case. "$32" is hex 0x32 = 50, and the
        // unreadable "x" falls back to the default intensity of 100.
        const SkinColours set = ReadSkinColours(CoordIni::FromText(
            "[main]\nskinhue=400\nSkinRedIntensity=0\nSkinGreenIntensity=$32\nSkinBlueIntensity=x\n"));
        // Out of range values are passed on as read: the window decides to ignore them.
        QCOMPARE(set.Hue, 400);
        QCOMPARE(set.Red, 0);
        QCOMPARE(set.Green, 50);
        QCOMPARE(set.Blue, 100);
    }

    // ReadBounds is expected to replace only the rect fields whose key reads as an integer.
    // LEFT=10 replaces x=1 and height=0x8 replaces 4 with 8. Width "wide" keeps 3, and the absent
    // top keeps 2. A missing section returns the given rect unchanged.
    void bounds() {
        const CoordIni ini = CoordIni::FromText("[ExitButton]\nLEFT=10\nheight=0x8\nwidth=wide\n");
        QCOMPARE(ReadBounds(ini, QStringLiteral("ExitButton"), QRect(1, 2, 3, 4)), QRect(10, 2, 3, 8));
        QCOMPARE(ReadBounds(ini, QStringLiteral("MinimizeButton"), QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
    }

    // Comma-separated numbers, each decimal or $ hex, with blanks allowed. One number is blue, two
    // are red and blue, and with three or more the first is red, the last is blue and the one
    // before the last is green. 300 is 0x12C, three hex digits, so the expected colour equals the
    // one the hexToTColor row expects for "12C0000000": pairs 12, C0, 00. A negative part shows
    // its bits, so -1 gives white.
    void myColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("colour");
        QTest::newRow("black") << "0,0,0" << true << rgb(0, 0, 0);
        QTest::newRow("orange") << "255,128,0" << true << rgb(255, 128, 0);
        QTest::newRow("pure blue") << "0,0,255" << true << rgb(0, 0, 255);
        QTest::newRow("one number is blue") << "255" << true << rgb(0, 0, 255);
        QTest::newRow("two numbers: red and blue") << "1,2" << true << rgb(1, 0, 2);
        QTest::newRow("300 spills over the pairs") << "300,0,0" << true << rgb(0x12, 0xC0, 0);
        QTest::newRow("last middle number is green") << "1,2,3,4" << true << rgb(1, 3, 4);
        QTest::newRow("blanks around numbers") << " 10 , 20 , 30 " << true << rgb(10, 20, 30);
        QTest::newRow("hexadecimal part") << "$FF,0,0" << true << rgb(255, 0, 0);
        QTest::newRow("negative shows its bits") << "-1,0,0" << true << rgb(255, 255, 255);
        // An empty text, an empty part or a part that is not a number makes the whole colour
        // invalid.
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("empty middle") << "1,,3" << false << 0;
        QTest::newRow("trailing comma") << "1,2," << false << 0;
        QTest::newRow("word") << "red,0,0" << false << 0;
    }
    // The colour column is compared only on valid rows; invalid rows carry 0 as filler.
    void myColor() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, colour);
        const auto result = MyColor(text);
        QCOMPARE(result.has_value(), valid);
        if (valid)
            QCOMPARE(*result, colour);
    }

    // The first six characters are read as RR GG BB hex pairs in either case, and characters after
    // them are ignored. Fewer than six, a non-hex digit or a sign gives no colour. For example,
    // "FF8000" gives red 255, green 128 and blue 0.
    void hexToTColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("colour");
        QTest::newRow("orange") << "FF8000" << true << rgb(255, 128, 0);
        QTest::newRow("lower case") << "00ff00" << true << rgb(0, 255, 0);
        QTest::newRow("longer text: first six") << "12C0000000" << true << rgb(0x12, 0xC0, 0);
        QTest::newRow("too short") << "ABC" << false << 0;
        QTest::newRow("not hexadecimal") << "GG0000" << false << 0;
        QTest::newRow("sign inside") << "+F0000" << false << 0;
    }
    void hexToTColor() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, colour);
        const auto result = HexToTColor(text);
        QCOMPARE(result.has_value(), valid);
        if (valid)
            QCOMPARE(*result, colour);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCoordIni)
#include "tst_coordini.moc"
