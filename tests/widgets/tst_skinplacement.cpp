// SPDX-License-Identifier: GPL-3.0-or-later
// A skin put on a stand-in main window: pictures, places, label styles and texts, hue, fallback and snapping.
#include "TestSupport.h"
#include "appearance/skin/SkinArt.h"
#include "appearance/skin/SkinPlacement.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace skin;
using namespace widgets;
using testsupport::writeFile;

namespace {
// Builds the main window's skinned controls on a form, applies skins from a fixture folder,
// temporary folders or the built-in set, and checks the resulting geometry, fonts, colours,
// captions, pictures and the state values that placement writes back. Window bundles the form, the
// controls created on it and the main state, and its apply runs loading before placement, merging
// both problem lists. bareSkin copies only the five required pictures, so tests can write a
// coord.ini beside them and see which defaults and earlier values survive. Mouse tests show the
// form first so hover and press events reach the controls.
const QString kTiny = QStringLiteral(MERVO_TEST_DATA "/skins/Tiny");

// The main window's skinned parts at the places they have before the first skin.
struct Window {
    TOrganicShapeGlassForm form;
    // Initialised from form in the constructor, so it must stay declared after form; the controls
    // are found as children of form.
    MainSkinParts parts;
    // Placement reads the time format, message total, transparency, application folder and skin
    // name from here and writes the date text, trailer, address and hue text back.
    core::MainState state;

    // The time format is fixed so the time caption does not depend on the system locale; with the
    // fixed moment in apply it reads 9:07:03.
    Window() : parts(CreateMainControls(form)) { state.TimeFormat = QStringLiteral("h:mm:ss"); }
    // Loads the pictures first and then places the controls, returning the problems of both;
    // placement gets a fixed moment so the date and time captions can be predicted.
    QStringList apply(const SkinFolder& folder, const QString& address = QStringLiteral("192.168.1.9")) {
        QStringList problems = LoadSkinFolder(parts, folder);
        problems << PlaceSkin(parts, folder, state, address, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))).Problems;
        return problems;
    }
};

// Only what a skin must hold: the window picture and each button's normal and pressed faces.
QString bareSkin(const QTemporaryDir& dir) {
    // The folder lives inside the given temporary directory, so it is removed when that directory
    // goes out of scope.
    const QString path = dir.filePath(QStringLiteral("Bare"));
    QDir().mkpath(path);
    // The copied names mix letter cases, yet placement finds them under its own spellings, such as
    // pressedBmp_ExitButton.bmp.
    for (const char* file : {"MASK_MAINFORM.BMP", "mask_ExitButton.bmp", "pressedbmp_exitbutton.bmp",
                             "mask_MinimizeButton.bmp", "pressedBmp_MinimizeButton.bmp"})
        QFile::copy(kTiny + u'/' + QLatin1String(file), path + u'/' + QLatin1String(file));
    return path;
}

} // namespace

class TestSkinPlacement : public QObject {
    Q_OBJECT
private slots:
    void controlsBeforeTheFirstSkin() {
        Window w;
        // Object names and starting rectangles of the controls before any skin is applied.
        const std::pair<const char*, QRect> places[] = {
            {"IPTime", QRect(240, 71, 72, 22)},        {"TextDNS", QRect(240, 95, 72, 22)},
            {"TextMsgCount", QRect(240, 119, 72, 22)}, {"IPDate", QRect(240, 143, 72, 22)},
            {"ExitButton", QRect(250, 170, 43, 17)},   {"MinimizeButton", QRect(250, 191, 44, 16)},
            {"Tracker", QRect(82, 56, 14, 70)}};
        for (const auto& [name, bounds] : places) {
            auto* control = w.form.findChild<TOrganicShapeControl*>(QLatin1String(name));
            QVERIFY2(control, name);
            QCOMPARE(control->geometry(), bounds);
        }
        // The tracker's range tops out at 80 before any skin.
        QCOMPARE(w.parts.Tracker->Maximum(), 80);
        QCOMPARE(w.parts.IPTime->objectName(), QStringLiteral("IPTime"));
    }

    void placesTheFixtureSkin() {
        Window w;
        w.state.LastTotal = 3;
        // LastTotal 3 feeds the message count caption checked below.
        const QStringList problems = w.apply(SkinFolder::FromDirectory(kTiny));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        // The window takes the size of the fixture's window picture, and its mask cuts out the
        // magenta parts, as at (2, 2) and (31, 51).
        QCOMPARE(w.form.size(), QSize(60, 110));
        QVERIFY(!w.form.mask().contains(QPoint(2, 2)));
        QVERIFY(w.form.mask().contains(QPoint(10, 10)));
        QVERIFY(!w.form.mask().contains(QPoint(31, 51)));

        TOrganicShapeLabel& time = *w.parts.IPTime;
        QCOMPARE(time.geometry(), QRect(6, 8, 30, 12));
        QCOMPARE(time.font().family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(time.font().pointSize(), 12);
        QVERIFY(time.font().bold());
        QCOMPARE(time.FontColor(), QColor(255, 128, 0));
        QCOMPARE(int(time.Alignment()), int(Qt::AlignRight));
        QCOMPARE(time.Caption(), QStringLiteral("9:07:03"));
        QVERIFY(!time.Face().isNull());
        QVERIFY(!time.OverFace().isNull());
        QVERIFY(!time.mask().contains(QPoint(0, 0)));
        QVERIFY(time.mask().contains(QPoint(25, 10)));

        TOrganicShapeLabel& date = *w.parts.IPDate;
        QCOMPARE(date.geometry(), QRect(240, 32, 72, 22));
        QVERIFY(!date.font().bold());
        QCOMPARE(date.font().family(), QStringLiteral("Arial"));
        QCOMPARE(int(date.Alignment()), int(Qt::AlignHCenter));
        // The date caption uses the system locale, so the expected text is built the same way
        // instead of written out.
        QCOMPARE(date.Caption(), QLocale::system().toString(QDate(2024, 3, 5), QStringLiteral("dddd, MMM d, yyyy")));
        QCOMPARE(w.state.DateText, date.Caption());

        // The count is followed by the skin's trailer word, which placement also stores in the
        // state.
        QCOMPARE(w.parts.TextMsgCount->Caption(), QStringLiteral("3 mails"));
        QCOMPARE(w.parts.TextMsgCount->x(), 16);
        QCOMPARE(w.state.MsgTrailer, QStringLiteral("mails"));
        QCOMPARE(w.parts.TextDNS->FontColor(), QColor(1, 0, 2));
        QCOMPARE(w.parts.TextDNS->Caption(), QStringLiteral("192.168.1.9"));
        QCOMPARE(w.state.LocalAddress, QStringLiteral("192.168.1.9"));

        QCOMPARE(w.parts.ExitButton->geometry(), QRect(40, 90, 10, 6));
        // The minimize button keeps its starting position but takes the 12 x 5 size of its face,
        // while the exit button gets both from the skin.
        QCOMPARE(w.parts.MinimizeButton->geometry(), QRect(250, 191, 12, 5));
        QVERIFY(!w.parts.ExitButton->DisabledFace().isNull());
        QVERIFY(w.parts.MinimizeButton->OverFace().isNull());
        // Only the file name is compared, as the folder part depends on where the fixture lies.
        QCOMPARE(QFileInfo(w.parts.ExitButton->SoundFile).fileName(), QStringLiteral("ExitButton.wav"));

        TOrganicShapeTrackBar& tracker = *w.parts.Tracker;
        QCOMPARE(tracker.geometry(), QRect(5, 6, 8, 96));
        QCOMPARE(tracker.Orientation(), TTrackBarOrientation::trVertical);
        QCOMPARE(tracker.ThumbPicture().size(), QSize(16, 16));
        // The fixture sets no hue, so the stored hue text is 0.
        QCOMPARE(w.state.SkinHue.Text, QStringLiteral("0"));
    }

    void fixtureFacesUnderTheMouse() {
        Window w;
        w.apply(SkinFolder::FromDirectory(kTiny));
        // The form must be shown and exposed before synthetic mouse events act as hover and press.
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        TOrganicShapeButton& exit = *w.parts.ExitButton;
        const auto face = [&exit] {
            return exit.grab().toImage().pixelColor(5, 3);
        };
        // Pixel (5, 3) tells the face in use: normal, hover after the move, pressed while held,
        // hover again on release because the mouse is still over it, and the disabled face once
        // disabled.
        QCOMPARE(face(), QColor(10, 20, 30));
        QTest::mouseMove(&exit, QPoint(5, 3));
        // QTRY_COMPARE retries, since the hover face follows an enter event that may not be
        // handled at once.
        QTRY_COMPARE(face(), QColor(0, 200, 0));
        QTest::mousePress(&exit, Qt::LeftButton, {}, QPoint(5, 3));
        QCOMPARE(face(), QColor(200, 0, 0));
        QTest::mouseRelease(&exit, Qt::LeftButton, {}, QPoint(5, 3));
        QCOMPARE(face(), QColor(0, 200, 0));
        exit.setEnabled(false);
        QCOMPARE(face(), QColor(90, 90, 90));
        // The corner pixel of the face is magenta: cut out of the button.
        QVERIFY(!exit.mask().contains(QPoint(0, 0)));

        TOrganicShapeLabel& time = *w.parts.IPTime;
        // The label's own face is green at (3, 1); its face under the mouse is blue there.
        QCOMPARE(time.Rendered().pixelColor(3, 1), QColor(0, 128, 0));
        // Clear of the track bar, which overlaps the label's left end in this skin.
        QTest::mouseMove(&time, QPoint(25, 6));
        QTRY_COMPARE(time.Rendered().pixelColor(3, 1), QColor(0, 0, 255));
        // A turn of 120 moves blue at 240 degrees to 360, which is red, and the label's rendered
        // picture follows at once.
        w.form.SetSkinHue(120);
        QCOMPARE(time.Rendered().pixelColor(3, 1), QColor(255, 0, 0));
    }

    void hintWallpaperFromTheSkin() {
        Window w;
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Skin"))));
        // Only the window picture and the hint picture are copied, and PlaceSkin is called here
        // without LoadSkinFolder.
        QFile::copy(kTiny + QStringLiteral("/MASK_MAINFORM.BMP"),
                    dir.filePath(QStringLiteral("Skin/mask_MainForm.bmp")));
        QFile::copy(kTiny + QStringLiteral("/Hint.bmp"), dir.filePath(QStringLiteral("Skin/Hint.bmp")));
        const SkinFolder folder = SkinFolder::FromDirectory(dir.filePath(QStringLiteral("Skin")));
        const QString coord = dir.filePath(QStringLiteral("Skin/coord.ini"));

        // The value is matched with spaces trimmed and letter case ignored, so " HINT.bmp " finds
        // Hint.bmp.
        writeFile(coord, "[Main]\nHintBackground= HINT.bmp \n");
        PlaceResult placed = PlaceSkin(w.parts, folder, w.state, QString());
        QCOMPARE(placed.HintWallPaper.size(), QSize(4, 4));
        QCOMPARE(placed.HintWallPaper.pixelColor(1, 1), QColor(255, 255, 0));

        // A missing file and a path leading out of the skin folder each give no wallpaper and
        // exactly one problem, though the second would reach the same file.
        for (const QByteArray& text : {QByteArray("[Main]\nHintBackground=none.bmp\n"),
                                       QByteArray("[Main]\nHintBackground=../Skin/Hint.bmp\n")}) {
            writeFile(coord, text);
            placed = PlaceSkin(w.parts, folder, w.state, QString());
            QVERIFY(placed.HintWallPaper.isNull());
            QCOMPARE(placed.Problems.size(), 1);
        }
        // A blank value means no wallpaper and is not a problem.
        writeFile(coord, "[Main]\nHintBackground=  \n");
        placed = PlaceSkin(w.parts, folder, w.state, QString());
        QVERIFY(placed.HintWallPaper.isNull());
        QVERIFY(placed.Problems.isEmpty());
    }

    void skinWithoutSettingsGivesDefaults() {
        Window w;
        QTemporaryDir dir;
        // An address of only spaces gives the loopback address, as the last checks show.
        const QStringList problems = w.apply(SkinFolder::FromDirectory(bareSkin(dir)), QStringLiteral("  "));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(w.form.size(), QSize(60, 110));
        const QRect bounds[] = {QRect(240, 71, 72, 22), QRect(240, 95, 72, 22), QRect(240, 119, 72, 22),
                                QRect(240, 143, 72, 22)};
        const TOrganicShapeLabel* labels[] = {w.parts.IPTime, w.parts.TextDNS, w.parts.TextMsgCount, w.parts.IPDate};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(labels[i]->geometry(), bounds[i]);
            QCOMPARE(labels[i]->font().family(), QStringLiteral("Arial"));
            QCOMPARE(labels[i]->font().pointSize(), 10);
            QVERIFY(!labels[i]->font().bold());
            QCOMPARE(labels[i]->FontColor(), QColor(0, 0, 0));
            QCOMPARE(int(labels[i]->Alignment()), int(Qt::AlignHCenter));
        }
        // The tracker keeps its starting size but moves to (0, 0) when the skin gives no place.
        QCOMPARE(w.parts.Tracker->pos(), QPoint(0, 0));
        QCOMPARE(w.parts.Tracker->size(), QSize(14, 70));
        QCOMPARE(w.parts.Tracker->Orientation(), TTrackBarOrientation::trVertical);
        // With no hue or intensity settings the form keeps the default conversion.
        QCOMPARE(w.form.Conversion(), ColourConversion{});
        // With no trailer in the skin and a total of 0 the caption is "0 Msgs".
        QCOMPARE(w.parts.TextMsgCount->Caption(), QStringLiteral("0 Msgs"));
        QCOMPARE(w.parts.TextDNS->Caption(), QStringLiteral("127.0.0.1"));
        QCOMPARE(w.state.LocalAddress, QStringLiteral("127.0.0.1"));
    }

    void laterSkinKeepsFacesItLacks() {
        Window w;
        w.apply(SkinFolder::FromDirectory(kTiny));
        // The time label's face from the fixture skin, to compare after a skin that has none.
        const QImage face = w.parts.IPTime->Face();
        QTemporaryDir dir;
        w.apply(SkinFolder::FromDirectory(bareSkin(dir)));
        // Normal faces, disabled faces and thumb pictures the new skin lacks are kept, while over
        // faces and the track background are cleared.
        QCOMPARE(w.parts.IPTime->Face(), face);
        QVERIFY(w.parts.IPTime->OverFace().isNull());
        QVERIFY(!w.parts.ExitButton->DisabledFace().isNull());
        QVERIFY(w.parts.ExitButton->OverFace().isNull());
        QVERIFY(w.parts.Tracker->BackPicture().isNull());
        QVERIFY(!w.parts.Tracker->ThumbPicture().isNull());
    }

    void hueAndIntensitiesFromTheSkin_data() {
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("red");
        QTest::addColumn<QString>("hueText");
        // The form starts at hue 90 and red 40; each row gives the hue and red intensity in force
        // afterwards and the stored hue text.
        QTest::newRow("in range") << QByteArray("SkinHue=120\nSkinRedIntensity=0\n") << 120 << 0 << "120";
        // A hue out of range is ignored so 90 stays, while the absent red intensity returns to
        // 100.
        QTest::newRow("hue 400 keeps the hue in force") << QByteArray("SkinHue=400\n") << 90 << 100 << "90";
        // An intensity of 101 is ignored so red stays 40, and the absent hue becomes 0.
        QTest::newRow("intensity 101 ignored") << QByteArray("SkinRedIntensity=101\n") << 0 << 40 << "0";
        // A $ prefix marks hexadecimal: B4 is 11 * 16 + 4 = 180.
        QTest::newRow("hexadecimal") << QByteArray("SkinHue=$B4\n") << 180 << 100 << "180";
    }
    void hueAndIntensitiesFromTheSkin() {
        QFETCH(QByteArray, main);
        QFETCH(int, hue);
        QFETCH(int, red);
        QFETCH(QString, hueText);
        Window w;
        w.form.SetSkinHue(90);
        w.form.SetSkinRedIntensity(40);
        QTemporaryDir dir;
        const QString path = bareSkin(dir);
        writeFile(path + QStringLiteral("/coord.ini"), "[Main]\n" + main);
        w.apply(SkinFolder::FromDirectory(path));
        QCOMPARE(w.form.SkinHue(), hue);
        QCOMPARE(w.form.SkinRedIntensity(), red);
        QCOMPARE(w.state.SkinHue.Text, hueText);
    }

    void unreadableColourTextIsReported() {
        Window w;
        QTemporaryDir dir;
        const QString path = bareSkin(dir);
        // First a readable colour written as three numbers, so the second apply has a value to
        // keep.
        writeFile(path + QStringLiteral("/coord.ini"), "[IPTime]\nFontColor=255,128,0\n");
        w.apply(SkinFolder::FromDirectory(path));
        writeFile(path + QStringLiteral("/coord.ini"), "[IPTime]\nFontColor=orange\n");
        const QStringList problems = w.apply(SkinFolder::FromDirectory(path));
        // The unreadable text gives one problem quoting it, and the label keeps the colour from
        // before.
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.at(0).contains(QStringLiteral("orange")));
        QCOMPARE(w.parts.IPTime->FontColor(), QColor(255, 128, 0));
    }

    void labelOwnKeysGiveBackgroundAndArePassedOver() {
        Window w;
        QTemporaryDir dir;
        const QString path = bareSkin(dir);
        // color_r, color_g and color_b set the label's background colour; font_name, font_size and
        // font_color_r are not read, while Font and FontSize are.
        writeFile(path + QStringLiteral("/coord.ini"), "[TextDNS]\ncolor_r=10\ncolor_g=20\ncolor_b=300\n"
                                                       "font_name=Courier\nfont_size=30\nfont_color_r=200\n"
                                                       "Font=Serif\nFontSize=7\n");
        const QColor before = w.parts.IPDate->Color();
        w.apply(SkinFolder::FromDirectory(path));
        TOrganicShapeLabel& dns = *w.parts.TextDNS;
        // A component above 255 is taken as 255; the label has no face, so its corner shows the colour.
        QCOMPARE(dns.Color(), QColor(10, 20, 255));
        QCOMPARE(dns.Rendered().pixelColor(0, 0), QColor(10, 20, 255));
        // Only the label named in the section changes: the date label's colour is as it was.
        QCOMPARE(w.parts.IPDate->Color().rgb(), before.rgb());
        QCOMPARE(dns.font().family(), QStringLiteral("Serif"));
        QCOMPARE(dns.font().pointSize(), 7);
        // font_color_r=200 did not reach the text colour, which stays at its black default.
        QCOMPARE(dns.FontColor(), QColor(0, 0, 0));
    }

    void missingNeededPicturesComeFromTheDefaultSkin() {
        Window w;
        QTemporaryDir dir;
        const QString path = bareSkin(dir);
        // Removes the exit button's pressed face, one of the pictures a skin must hold.
        QVERIFY(QFile::remove(path + QStringLiteral("/pressedbmp_exitbutton.bmp")));
        const QStringList problems = w.apply(SkinFolder::FromDirectory(path));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.at(0).contains(QStringLiteral("pressedBmp_ExitButton.bmp")));
        // The missing face is taken from the built-in Default skin, and the one problem names it.
        QCOMPARE(w.parts.ExitButton->PressedFace(),
                 BuiltInSkin(QStringLiteral("Default")).Picture(QStringLiteral("pressedBmp_ExitButton.bmp")));
    }

    void namedSkinFromTheSkinsFolder_data() {
        QTest::addColumn<QString>("skinText");
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<bool>("fellBack");
        // The skin name matches its folder whatever the letter case.
        QTest::newRow("Ember, another case") << "ember" << QSize(280, 170) << false;
        QTest::newRow("Default") << "Default" << QSize(260, 150) << false;
        // The text ERROR counts as no skin chosen and gives the default skin without a problem.
        QTest::newRow("key absent") << "ERROR" << QSize(260, 150) << false;
        // A name with no folder falls back to the default skin and reports a problem naming the
        // skin.
        QTest::newRow("gone") << "Gone" << QSize(260, 150) << true;
    }
    void namedSkinFromTheSkinsFolder() {
        QFETCH(QString, skinText);
        QFETCH(QSize, windowSize);
        QFETCH(bool, fellBack);
        QTemporaryDir dir;
        // Writes a skin named Ember into the Skins folder of the application folder set below.
        QVERIFY(WriteSkin(QStringLiteral("Ember"), dir.filePath(QStringLiteral("Skins/Ember"))));
        Window w;
        // The application folder is given with its trailing slash.
        w.state.AppDir = dir.path() + u'/';
        w.state.SkinText.Text = skinText;
        const AppliedSkin applied = LoadAndPlaceSkin(w.parts, w.state, QStringLiteral("10.0.0.5"));
        QCOMPARE(w.form.size(), windowSize);
        // No "Default" folder here: the default skin is the one built in.
        QCOMPARE(applied.Folder.IsInMemory(), windowSize == QSize(260, 150));
        QCOMPARE(!applied.Placed.Problems.isEmpty(), fellBack);
        if (fellBack)
            QVERIFY(applied.Placed.Problems.at(0).contains(skinText));
        // Whatever skin is chosen, the address passed in is shown and the exit button has a face.
        QCOMPARE(w.parts.TextDNS->Caption(), QStringLiteral("10.0.0.5"));
        QVERIFY(!w.parts.ExitButton->Face().isNull());
    }

    void trackerSnapsBelowSix_data() {
        QTest::addColumn<int>("dragTo");
        QTest::addColumn<int>("transparency");
        // Positions 0 to 5 snap to 0 when the thumb is released; 6 and above are kept.
        QTest::newRow("4 snaps to 0") << 4 << 0;
        QTest::newRow("5 snaps to 0") << 5 << 0;
        QTest::newRow("6 stays") << 6 << 6;
        QTest::newRow("80 stays") << 80 << 80;
    }
    void trackerSnapsBelowSix() {
        QFETCH(int, dragTo);
        QFETCH(int, transparency);
        Window w;
        // The stored transparency becomes the tracker's starting position when the skin is placed.
        w.state.TransparencyValue = 30;
        w.apply(SkinFolder::FromDirectory(kTiny));
        TOrganicShapeTrackBar& tracker = *w.parts.Tracker;
        QCOMPARE(tracker.Position(), 30);
        // On each stop the value returned by TrackerStopChanged is passed on to the form.
        QObject::connect(&tracker, &TOrganicShapeTrackBar::StopChanged, &tracker,
                         [&] { w.form.SetTransparency(TrackerStopChanged(tracker, w.state)); });
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        // The fixture bar is 96 pixels with a 16-pixel thumb: one step per pixel past half a thumb.
        QTest::mousePress(&tracker, Qt::LeftButton, {}, QPoint(4, 38));
        // The press hit the thumb's centre, 8 pixels past position 30, so moving to dragTo + 8
        // drags it to dragTo; dragTo 5 moves to y 13.
        QTest::mouseMove(&tracker, QPoint(4, dragTo + 8));
        QCOMPARE(tracker.Position(), dragTo);
        QTest::mouseRelease(&tracker, Qt::LeftButton, {}, QPoint(4, dragTo + 8));
        // On release the stop handler snaps 5 to 0, and the tracker, the state and the form all
        // hold the result.
        QCOMPARE(tracker.Position(), transparency);
        QCOMPARE(w.state.TransparencyValue, transparency);
        QCOMPARE(w.form.Transparency(), transparency);
    }
};

// Widgets are shown on screen, so QTEST_MAIN starts the full application object.
QTEST_MAIN(TestSkinPlacement)
#include "tst_skinplacement.moc"
