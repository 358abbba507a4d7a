// SPDX-License-Identifier: GPL-3.0-or-later
// Skin folders: files found in any case, names that would leave the folder refused, the fallback skin.
#include "TestSupport.h"
#include "appearance/skin/SkinArt.h"
#include "appearance/skin/SkinFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace skin;
using testsupport::writeFile;

namespace {
// MERVO_TEST_DATA is the fixture root given to the build; the Tiny skin's files on disk use mixed
// and upper case, as the rows below show.
const QString kTiny = QStringLiteral(MERVO_TEST_DATA "/skins/Tiny");

// A copy of the fixture skin under `skins`/`name`.
void copyTiny(const QString& skins, const QString& name) {
    // Copies only the top-level files of the fixture skin into a newly made folder under the given
    // skins path.
    QDir().mkpath(skins + u'/' + name);
    for (const QString& file : QDir(kTiny).entryList(QDir::Files))
        QVERIFY(QFile::copy(kTiny + u'/' + file, skins + u'/' + name + u'/' + file));
}

} // namespace

class TestSkinFolder : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs the spelling asked for with the spelling on disk. FilePath is expected to
    // return the disk spelling, not the asked one.
    void findsFilesInAnyCase_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("upper on disk") << "mask_MainForm.bmp"
                                       << "MASK_MAINFORM.BMP";
        QTest::newRow("upper asked") << "MASK_IPTIME.BMP"
                                     << "mask_IPTime.bmp";
        QTest::newRow("mixed") << "Mask_ThumbTracker.bmp"
                               << "mask_thumbtracker.bmp";
        QTest::newRow("settings file") << "coord.ini"
                                       << "Coord.INI";
    }
    void findsFilesInAnyCase() {
        QFETCH(QString, asked);
        QFETCH(QString, onDisk);
        const SkinFolder folder = SkinFolder::FromDirectory(kTiny);
        QVERIFY(folder.Exists(asked));
        QCOMPARE(QFileInfo(folder.FilePath(asked)).fileName(), onDisk);
        QVERIFY(!folder.Bytes(asked).isEmpty());
    }

    // Name is taken from the folder's name. A missing picture gives a null image. Coord reads
    // Coord.INI even though it is stored in upper case, and CoordFilePath gives that on-disk name.
    void readsPicturesAndSettings() {
        const SkinFolder folder = SkinFolder::FromDirectory(kTiny);
        QCOMPARE(folder.Name(), QStringLiteral("Tiny"));
        QCOMPARE(folder.Picture(QStringLiteral("mask_mainform.bmp")).size(), QSize(60, 110));
        QVERIFY(folder.Picture(QStringLiteral("missing.bmp")).isNull());
        QCOMPARE(folder.Coord().ReadString(QStringLiteral("Main"), QStringLiteral("SkinArtist"), QString()),
                 QStringLiteral("Test Artist"));
        QCOMPARE(QFileInfo(folder.CoordFilePath()).fileName(), QStringLiteral("Coord.INI"));
        QVERIFY(IsLoadable(folder));
    }

    // Backslash and slash are both separators, and folder names also match in any case. A folder
    // name on its own is not a file, so Exists is false for "pics".
    void subfoldersWithEitherSlash() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("Skin/Pics"));
        writeFile(dir.filePath(QStringLiteral("Skin/Pics/Hint.BMP")), "x");
        const SkinFolder folder = SkinFolder::FromDirectory(dir.filePath(QStringLiteral("Skin")));
        QVERIFY(folder.Exists(QStringLiteral("pics\\hint.bmp")));
        QVERIFY(folder.Exists(QStringLiteral("PICS/hint.bmp")));
        QVERIFY(!folder.Exists(QStringLiteral("pics")));
    }

    // Parent steps, even inside a subfolder path, absolute paths, drive letters and an empty name
    // are all refused. So is a symbolic link inside the folder that points out of it.
    void refusesNamesLeavingTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../Tiny/Hint.bmp";
        QTest::newRow("parent, backslash") << "..\\outside.bmp";
        QTest::newRow("inner parent") << "Pics/../../outside.bmp";
        QTest::newRow("absolute") << "/etc/hostname";
        QTest::newRow("drive") << "C:\\outside.bmp";
        QTest::newRow("empty") << "";
        QTest::newRow("link to outside") << "link.bmp";
    }
    // outside.bmp sits beside the skin folder, and link.bmp inside the skin points at it. All
    // three accessors must agree: false, an empty path and empty bytes.
    void refusesNamesLeavingTheFolder() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("Skins/Skin/Pics"));
        writeFile(dir.filePath(QStringLiteral("Skins/outside.bmp")), "secret");
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Skins/outside.bmp")),
                            dir.filePath(QStringLiteral("Skins/Skin/link.bmp"))));
        const SkinFolder folder = SkinFolder::FromDirectory(dir.filePath(QStringLiteral("Skins/Skin")));
        QVERIFY(!folder.Exists(name));
        QVERIFY(folder.FilePath(name).isEmpty());
        QVERIFY(folder.Bytes(name).isEmpty());
    }

    // The folder name is matched in any case after trimming blanks. "ERROR" and "" open Default
    // with no problem. "Broken" has a coord.ini but no window picture, and ".." or nested names
    // are refused; all three of these open Default with a problem.
    void opensNamedSkinOrFallsBack_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("fellBack");
        QTest::newRow("exact") << "Tiny"
                               << "Tiny" << false;
        QTest::newRow("folder in another case") << "tINY"
                                                << "Tiny" << false;
        QTest::newRow("blanks trimmed") << "  Tiny "
                                        << "Tiny" << false;
        // No skin chosen yet (the key's default, or blank) is what every new user has: the default skin, and
        // nothing to report.
        QTest::newRow("key absent") << "ERROR"
                                    << "Default" << false;
        QTest::newRow("empty") << ""
                               << "Default" << false;
        QTest::newRow("no window picture") << "Broken"
                                           << "Default" << true;
        QTest::newRow("path out of Skins") << "../Skins/Tiny"
                                           << "Default" << true;
        QTest::newRow("nested path") << "Tiny/sub"
                                     << "Default" << true;
    }
    // Default here is a disk copy of Tiny, so a fallback must still open a folder on disk and not
    // the built-in skin. The problem text must name the trimmed name that was asked for.
    void opensNamedSkinOrFallsBack() {
        QFETCH(QString, name);
        QFETCH(QString, opened);
        QFETCH(bool, fellBack);
        QTemporaryDir dir;
        const QString skins = dir.filePath(QStringLiteral("Skins"));
        copyTiny(skins, QStringLiteral("Tiny"));
        copyTiny(skins, QStringLiteral("Default"));
        QDir(skins).mkpath(QStringLiteral("Broken"));
        writeFile(skins + QStringLiteral("/Broken/coord.ini"), "[Main]\n");
        const OpenedSkin skin = OpenSkin(skins, name);
        QCOMPARE(skin.Folder.Name(), opened);
        QVERIFY(!skin.Folder.IsInMemory());
        QCOMPARE(!skin.Problem.isEmpty(), fellBack);
        if (fellBack)
            QVERIFY2(skin.Problem.contains(name.trimmed()), qPrintable(skin.Problem));
    }

    // The first folder has an empty Default, so Default cannot load; the second does not exist.
    // Both must fall back to the in-memory Default, which must load. Only the "Gone" request
    // reports a problem.
    void fallsBackToBuiltInWithoutDefaultFolder() {
        QTemporaryDir dir;
        const QString skins = dir.filePath(QStringLiteral("Skins"));
        QDir().mkpath(skins + QStringLiteral("/Default"));
        for (const QString& folder : {skins, dir.filePath(QStringLiteral("NoSuchFolder"))}) {
            const OpenedSkin skin = OpenSkin(folder, QStringLiteral("Gone"));
            QVERIFY(skin.Folder.IsInMemory());
            QCOMPARE(skin.Folder.Name(), QStringLiteral("Default"));
            QVERIFY(IsLoadable(skin.Folder));
            QVERIFY(!skin.Problem.isEmpty());
            QVERIFY(OpenSkin(folder, QStringLiteral("ERROR")).Problem.isEmpty());
            // Asked for by name, the built-in default skin is what was asked for.
            QVERIFY(OpenSkin(folder, QStringLiteral(" default")).Problem.isEmpty());
            QVERIFY(OpenSkin(folder, QStringLiteral(" default")).Folder.IsInMemory());
        }
    }

    // The built-in names are exactly Default and Ember, in that order. Each must have every button
    // face, a button sound starting with the RIFF tag, the tracker pictures, the HintBackground
    // picture named in its coord, and a left key and font colour for each label.
    void builtInSkinsAreCompleteAndDiffer() {
        QCOMPARE(BuiltInSkinNames(), QStringList({QStringLiteral("Default"), QStringLiteral("Ember")}));
        QList<QImage> windows;
        for (const QString& name : BuiltInSkinNames()) {
            const SkinFolder folder = BuiltInSkin(name);
            QCOMPARE(folder.Name(), name);
            QVERIFY(IsLoadable(folder));
            for (const char* button : {"ExitButton", "MinimizeButton"}) {
                for (const char* face : {"mask_", "pressedBmp_", "overBmp_", "disabledBmp_"})
                    QVERIFY2(!folder.Picture(QLatin1String(face) + QLatin1String(button) + ".bmp").isNull(), button);
                QVERIFY(folder.Bytes(QLatin1String(button) + ".wav").startsWith("RIFF"));
            }
            QVERIFY(!folder.Picture(QStringLiteral("Mask_Tracker.bmp")).isNull());
            QVERIFY(!folder.Picture(QStringLiteral("Mask_ThumbTracker.bmp")).isNull());
            const CoordIni ini = folder.Coord();
            const QString hint = ini.ReadString(QStringLiteral("Main"), QStringLiteral("HintBackground"), QString());
            QVERIFY(!folder.Picture(hint).isNull());
            for (const char* label : {"IPTime", "TextDNS", "TextMsgCount", "IPDate"}) {
                QVERIFY(ini.Value(QLatin1String(label), QStringLiteral("left")).has_value());
                QVERIFY(MyColorIsValid(ini, QLatin1String(label)));
            }
            // Every control sits on the window's body, not on a cut-out part.
            const QImage window = folder.Picture(QStringLiteral("mask_MainForm.bmp"));
            QList<QRect> places;
            for (const char* control : {"IPTime", "TextDNS", "TextMsgCount", "IPDate", "ExitButton", "MinimizeButton"})
                places << ReadBounds(ini, QLatin1String(control), QRect());
            // The tracker's place is its Left/Top from coord, with the size of its own picture.
            places << QRect(QPoint(ini.ReadInteger(QStringLiteral("Tracker"), QStringLiteral("Left"), 0),
                                   ini.ReadInteger(QStringLiteral("Tracker"), QStringLiteral("Top"), 0)),
                            folder.Picture(QStringLiteral("Mask_Tracker.bmp")).size());
            for (const QRect& place : places) {
                // Controls are read with an empty fallback rect, so an empty place means missing
                // bounds keys and fails here. The loops include bottom and right because QRect's
                // bottom() and right() are the last pixels inside it.
                QVERIFY(!place.isEmpty());
                for (int y = place.top(); y <= place.bottom(); ++y) {
                    for (int x = place.left(); x <= place.right(); ++x)
                        QVERIFY2((window.pixel(x, y) & 0xFFFFFF) != 0xFF00FF, qPrintable(name));
                }
            }
            windows << window;
        }
        // The two built-in skins are expected to differ at least in window size.
        QVERIFY(windows.at(0).size() != windows.at(1).size());
        // An unknown name gives Default; a name in another case finds its skin.
        QCOMPARE(BuiltInSkin(QStringLiteral("no such skin")).Name(), QStringLiteral("Default"));
        QCOMPARE(BuiltInSkin(QStringLiteral("ember")).Name(), QStringLiteral("Ember"));
    }

    // WriteSkin must create the missing nested folder. Every file it writes must match the
    // in-memory skin byte for byte, and an unknown skin name must return false.
    void writtenSkinReadsBackTheSame() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Skins/Ember"));
        QVERIFY(WriteSkin(QStringLiteral("Ember"), folder));
        const SkinFolder written = SkinFolder::FromDirectory(folder);
        const SkinFolder memory = BuiltInSkin(QStringLiteral("Ember"));
        QVERIFY(IsLoadable(written));
        for (const QString& file : QDir(folder).entryList(QDir::Files))
            QCOMPARE(written.Bytes(file), memory.Bytes(file));
        QVERIFY(!WriteSkin(QStringLiteral("Nothing"), dir.filePath(QStringLiteral("Skins/Nothing"))));
    }

private:
    // True when ReadLabelStyle yields a FontColor for the label.
    static bool MyColorIsValid(const CoordIni& ini, const QString& label) {
        return ReadLabelStyle(ini, label).FontColor.has_value();
    }
};

// Runs the slots under a QCoreApplication; the picture checks need no widgets.
QTEST_GUILESS_MAIN(TestSkinFolder)
#include "tst_skinfolder.moc"
