// SPDX-License-Identifier: GPL-3.0-or-later
// The skin chooser under real clicks: what it lists, what it selects and previews, and what "Change skin" does.
#include "TestSupport.h"
#include "appearance/SkinChooserWindow.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace appearance;
using testsupport::pngBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QSize kPictureSize(60, 110);

// An AppDir with a "Skins" folder; every test starts from its own.
struct SkinsFixture {
    // Temporary root standing in for the application folder. It is removed with the fixture, so
    // each test sees only the folders and files it made itself.
    QTemporaryDir dir;
    // The state handed to the chooser; tests set SkinText.Text to the skin they treat as in force
    // and read it back to see whether a choice was taken.
    core::MainState state;
    // The tick handed to the chooser; after closing, tests read isActive to see whether the
    // chooser left it running or stopped.
    QTimer timer1;
    // Counts calls of the place callback given to the chooser; 0 after closing means no skin was
    // put on.
    int placed = 0;
    // Texts the chooser would have shown as messages, in the order they came; tests count them to
    // see how often a problem was told.
    QStringList messages;
    // Warning texts, kept apart from messages; the failure to read the skins folder in
    // noSkinsToList arrives here.
    QStringList warnings;

    // Skins installed with the program, under the user's own; none unless a test makes some.
    QString installed() const { return dir.path() + QStringLiteral("/usr/share/mervo/Skins"); }

    // AppDir gets a trailing separator, which dir.path() lacks. The Skins folder is created up
    // front, so a test that wants it missing must remove it itself.
    SkinsFixture() {
        state.AppDir = dir.path() + u'/';
        QDir().mkpath(skins());
        // Ticking, as the main window's runs while nothing holds it.
        timer1.start(1000);
    }
    // The user's skins folder, the first of the two layers the chooser is given.
    QString skins() const { return dir.path() + QStringLiteral("/Skins"); }
    // Settings file in the application folder; tests check that it is absent, byte-for-byte
    // unchanged or rewritten after the chooser closes.
    QString ini() const { return dir.path() + QStringLiteral("/Mervo.ini"); }

    // A folder under "Skins"; with a colour, it holds a window picture of that colour.
    void folder(const QString& relative, const QColor& colour = {}) {
        // mkpath makes missing parents too, so "Blue/extra/deeper" creates three nested folders in
        // one call.
        QVERIFY(QDir().mkpath(skins() + u'/' + relative));
        // A default QColor is invalid, so folder("Name") makes a skin folder with no window
        // picture; the refusal and failed-preview tests rely on that.
        if (colour.isValid())
            writeFile(skins() + u'/' + relative + QStringLiteral("/Mask_MainForm.bmp"), pngBytes(kPictureSize, colour));
    }

    // A chooser shown over the fixture, its messages recorded instead of shown.
    QPointer<TForm22> open() {
        // The third argument is the place callback. Here it only counts calls and leaves the tick
        // alone; tests that need it to stop the tick build the form themselves.
        auto* form = new TForm22(state, &timer1, [this] { ++placed; });
        // Recording instead of showing keeps modal boxes from blocking the test run.
        form->ShowMessage = [this](QWidget*, const QString& text) {
            messages.append(text);
        };
        form->ShowWarning = [this](QWidget*, const QString& text) {
            warnings.append(text);
        };
        // The user's folder is listed before the installed one; userSkinsOverInstalledOnes checks
        // that the user's folder of a shared name is the one used.
        form->Layers = [this] {
            return QStringList{skins() + u'/', installed() + u'/'};
        };
        form->show();
        // Clicks and pixel grabs only mean something on a window that is really shown, so a window
        // that is never exposed ends the run.
        if (!QTest::qWaitForWindowExposed(form))
            qFatal("chooser not exposed");
        // Returned as a QPointer, which turns null once the chooser deletes itself;
        // QTRY_VERIFY(form.isNull()) waits on that.
        return form;
    }
};

// Item texts in display order, which is the sorted order the chooser produced.
QStringList listed(const TForm22& form) {
    QStringList names;
    for (int row = 0; row < form.ListBox1->count(); ++row)
        names.append(form.ListBox1->item(row)->text());
    return names;
}

// Empty text when nothing is current, as in an empty list.
QString current(const TForm22& form) {
    return form.ListBox1->currentItem() ? form.ListBox1->currentItem()->text() : QString();
}

void clickName(TForm22& form, const QString& name) {
    // Exact, case-sensitive matching keeps "Blue" and "blue" apart; anything other than one match
    // fails the test at once.
    const QList<QListWidgetItem*> found = form.ListBox1->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY2(found.size() == 1, qPrintable(name));
    // The click goes to the viewport at the item's centre, so the selection passes through the
    // same mouse handling a user's click would.
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      form.ListBox1->visualItemRect(found.first()).center());
    // Confirms the click landed on that item and not on a neighbour.
    QCOMPARE(current(form), name);
}

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The colour in the middle of the preview control, where any picture lands once fitted and centred.
QColor previewCentre(const TForm22& form) {
    // grab() renders the widget, so the check sees what is painted rather than the picture the
    // control holds.
    const QImage shot = form.MySpot->grab().toImage();
    // A 60 x 110 picture scaled to 280 high is about 153 wide. Centred in the control, it always
    // covers the middle pixel.
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

} // namespace

class TestSkinChooser : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function, failed ones included; deleting a null Form22 does nothing.
    void cleanup() {
        // A chooser a failed test left open would be found by the next one.
        delete Form22;
    }

    // Each row builds folders, then links, then files under Skins, and compares the names listed.
    void listsFolders_data() {
        QTest::addColumn<QStringList>("folders");
        // "name=target" makes a symbolic link "name" under "Skins" pointing at target.
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");
        // Sorting ignores case, so "aqua" comes before "Blue".
        QTest::newRow("alphabetical without regard to case") << QStringList{"Blue", "aqua", "Crimson"} << QStringList{}
                                                             << QStringList{} << QStringList{"aqua", "Blue", "Crimson"};
        // Nested folders at any depth are listed by their own names and sorted in with the rest.
        QTest::newRow("nested folder by its bare name")
            << QStringList{"Blue", "Blue/extra", "Blue/extra/deeper"} << QStringList{} << QStringList{}
            << QStringList{"Blue", "deeper", "extra"};
        // Names starting with a dot are listed at any depth; "." sorts before letters.
        QTest::newRow("hidden folders too") << QStringList{"Blue", ".hidden", "Blue/.inner"} << QStringList{}
                                            << QStringList{} << QStringList{".hidden", ".inner", "Blue"};
        // A linked folder is a skin the main window loads: it is listed, but the walk does not go through it.
        QTest::newRow("link loop listed once, not followed")
            << QStringList{"Blue"} << QStringList{"Blue/loop=.."} << QStringList{} << QStringList{"Blue", "loop"};
        // A target of "." points at the Skins folder itself, another loop that must end after one
        // entry.
        QTest::newRow("link to itself listed, not followed")
            << QStringList{"Blue"} << QStringList{"self=."} << QStringList{} << QStringList{"Blue", "self"};
        // Elsewhere holds a subfolder Inside; its absence from the expected list shows that the
        // walk did not enter the link.
        QTest::newRow("linked folder listed, not walked") << QStringList{"Blue"} << QStringList{"Linked=../Elsewhere"}
                                                          << QStringList{} << QStringList{"Blue", "Linked"};
        // A link to a file and a dangling link are not folders, so neither is listed.
        QTest::newRow("link to a file or nowhere adds nothing")
            << QStringList{"Blue"} << QStringList{"File=../Elsewhere/file.txt", "Gone=../Nowhere"} << QStringList{}
            << QStringList{"Blue"};
        // Files at the top level and inside a skin add nothing.
        QTest::newRow("files add nothing") << QStringList{"Blue"} << QStringList{}
                                           << QStringList{"readme.txt", "Blue/coord.ini"} << QStringList{"Blue"};
        // An existing but empty Skins folder gives an empty list and no warning.
        QTest::newRow("no skins") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    }
    void listsFolders() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, links);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        SkinsFixture fixture;
        // Link targets for the rows: a folder with a subfolder, for "not walked", and a file, for
        // the file-link row.
        QVERIFY(QDir().mkpath(fixture.dir.path() + QStringLiteral("/Elsewhere/Inside")));
        writeFile(fixture.dir.path() + QStringLiteral("/Elsewhere/file.txt"), "x");
        for (const QString& folder : folders)
            fixture.folder(folder);
        for (const QString& link : links) {
            // "name=target" is split into link name and target; the target is stored as written,
            // so ".." and "." resolve from inside Skins.
            const QStringList parts = link.split(u'=');
            QVERIFY(QFile::link(parts.at(1), fixture.skins() + u'/' + parts.at(0)));
        }
        for (const QString& file : files)
            writeFile(fixture.skins() + u'/' + file, "x");

        QPointer<TForm22> form = fixture.open();
        QCOMPARE(listed(*form), expected);
        // No row, including loops and dangling links, may produce a warning.
        QVERIFY(fixture.warnings.isEmpty());
    }

    // The same walk lists any folder it is given, and a name pattern other than "*.*" picks folders by name.
    void listDirMask() {
        SkinsFixture fixture;
        for (const char* name : {"Blue", "Blue/Bright", "Brown", "aqua"})
            fixture.folder(QLatin1String(name));
        QPointer<TForm22> form = fixture.open();
        QListWidget list;
        // The test's own list sorts, so the expected names are in sorted order whatever order the
        // walk finds them in.
        list.setSortingEnabled(true);
        // "B*" is tried at every depth: "Blue/Bright" matches as "Bright", and "aqua" is left out.
        form->ListDir(fixture.skins(), &list, QStringLiteral("B*"));
        QStringList names;
        for (int row = 0; row < list.count(); ++row)
            names.append(list.item(row)->text());
        QCOMPARE(names, (QStringList{"Blue", "Bright", "Brown"}));
    }

    void noSkinsToList_data() {
        QTest::addColumn<bool>("skinsIsFile");
        QTest::addColumn<QStringList>("warnings");
        // A missing skins folder lists nothing and is not reported.
        QTest::newRow("no skins folder: nothing to say") << false << QStringList{};
        // A file where the folder should be is reported once, as a warning.
        QTest::newRow("skins folder unreadable") << true << QStringList{"Error occurred by trying to change directory"};
    }
    void noSkinsToList() {
        QFETCH(bool, skinsIsFile);
        QFETCH(QStringList, warnings);
        SkinsFixture fixture;
        // Removes the Skins folder the fixture made.
        QVERIFY(QDir(fixture.skins()).removeRecursively());
        if (skinsIsFile)
            writeFile(fixture.skins(), "not a folder");
        QPointer<TForm22> form = fixture.open();
        QCOMPARE(fixture.warnings, warnings);
        QCOMPARE(form->ListBox1->count(), 0);
        QVERIFY(form->MySpot->Picture().isNull());
        QVERIFY(fixture.messages.isEmpty());

        // Change skin with nothing listed closes the window, places nothing, writes no settings
        // and leaves the tick running.
        click(form->VrShadowButton1);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(fixture.placed, 0);
        QVERIFY(!QFile::exists(fixture.ini()));
        QVERIFY(fixture.timer1.isActive());
    }

    void selectsSkinInForce_data() {
        QTest::addColumn<QString>("skinText");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QColor>("preview");
        // The skin in force is selected and previewed as soon as the chooser opens.
        QTest::newRow("the skin in force") << "Blue"
                                           << "Blue" << QColor(Qt::blue);
        // Matching is case-sensitive: "blue" does not select "Blue". It falls back to the first
        // sorted item, "aqua".
        QTest::newRow("other case: the first item") << "blue"
                                                    << "aqua" << QColor(Qt::cyan);
        QTest::newRow("no such skin: the first item") << "Gone"
                                                      << "aqua" << QColor(Qt::cyan);
    }
    void selectsSkinInForce() {
        QFETCH(QString, skinText);
        QFETCH(QString, selected);
        QFETCH(QColor, preview);
        SkinsFixture fixture;
        // Created in this order, but "aqua" sorts first, so the fallback rows show the sorted
        // first item is used.
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("aqua"), Qt::cyan);
        fixture.state.SkinText.Text = skinText;
        QPointer<TForm22> form = fixture.open();
        QCOMPARE(current(*form), selected);
        // The preview already shows the selected skin before any click.
        QCOMPARE(previewCentre(*form), preview);
        QVERIFY(fixture.messages.isEmpty());
    }

    // A click previews the clicked skin; a folder without a readable picture says which file it wanted and
    // the chooser goes on working.
    void previewFollowsClicks() {
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("Broken"));
        // Spelled in capitals, unlike the fixture's Mask_MainForm.bmp; the message must still name
        // this file, so the picture is found whatever the case of its name.
        writeFile(fixture.skins() + QStringLiteral("/Broken/MASK_MAINFORM.BMP"), "not a picture");
        fixture.folder(QStringLiteral("Red"), Qt::red);
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        QPointer<TForm22> form = fixture.open();
        QCOMPARE(previewCentre(*form), QColor(Qt::blue));

        clickName(*form, QStringLiteral("Red"));
        QCOMPARE(previewCentre(*form), QColor(Qt::red));
        QVERIFY(fixture.messages.isEmpty());

        clickName(*form, QStringLiteral("Broken"));
        // Exactly one message for the broken folder.
        QCOMPARE(fixture.messages.size(), 1);
        QVERIFY2(fixture.messages.first().contains(fixture.skins() + QStringLiteral("/Broken/MASK_MAINFORM.BMP")),
                 qPrintable(fixture.messages.first()));
        // After a failed preview the control is left empty rather than still showing the previous
        // skin.
        QVERIFY(form->MySpot->Picture().isNull());

        // A good skin clicked after the broken one is shown again.
        clickName(*form, QStringLiteral("Blue"));
        QCOMPARE(previewCentre(*form), QColor(Qt::blue));
    }

    // A linked skin folder is listed, previewed and put on like any other.
    void linkedSkinIsChosen() {
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        const QString elsewhere = fixture.dir.path() + QStringLiteral("/Elsewhere/Green");
        QVERIFY(QDir().mkpath(elsewhere));
        // Written in yet another case, again found by the preview.
        writeFile(elsewhere + QStringLiteral("/mask_MainForm.bmp"), pngBytes(kPictureSize, Qt::green));
        // An absolute link under Skins named "Green"; the target folder's own name is never
        // listed.
        QVERIFY(QFile::link(elsewhere, fixture.skins() + QStringLiteral("/Green")));
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        QPointer<TForm22> form = fixture.open();
        QCOMPARE(listed(*form), (QStringList{"Blue", "Green"}));
        clickName(*form, QStringLiteral("Green"));
        QCOMPARE(previewCentre(*form), QColor(Qt::green));
        click(form->VrShadowButton1);
        QTRY_VERIFY(form.isNull());
        QVERIFY(fixture.messages.isEmpty());
        QCOMPARE(fixture.placed, 1);
        // The choice is stored under the link's name.
        QCOMPARE(fixture.state.SkinText.Text, QStringLiteral("Green"));
    }

    // The user's skins and the installed ones make one list; a name in both is listed once, and the user's
    // folder of that name is the one previewed and put on.
    void userSkinsOverInstalledOnes() {
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Mine"), Qt::yellow);
        fixture.folder(QStringLiteral("Ember"), Qt::red);
        // Installed skins: "Default" in cyan and "Ember" in blue; the user's "Ember" is red.
        for (const auto& [name, colour] : {std::pair{"Default", Qt::cyan}, {"Ember", Qt::blue}}) {
            const QString folder = fixture.installed() + u'/' + QLatin1String(name);
            QVERIFY(QDir().mkpath(folder));
            writeFile(folder + QStringLiteral("/mask_MainForm.bmp"), pngBytes(kPictureSize, colour));
        }
        // Only the colours of an installed skin, kept for the user: listed once, shown from the installed one.
        fixture.folder(QStringLiteral("Default"));
        // A user's folder holding only coord.ini and no picture.
        writeFile(fixture.skins() + QStringLiteral("/Default/coord.ini"), "[Main]\nSkinHue=180\n");
        fixture.state.SkinText.Text = QStringLiteral("Mine");
        QPointer<TForm22> form = fixture.open();
        // Each name appears once although "Default" and "Ember" exist in both layers.
        QCOMPARE(listed(*form), (QStringList{"Default", "Ember", "Mine"}));
        clickName(*form, QStringLiteral("Ember"));
        // Red: the user's "Ember" is shown, not the installed one.
        QCOMPARE(previewCentre(*form), QColor(Qt::red));
        clickName(*form, QStringLiteral("Default"));
        // Cyan: the user's "Default" has no picture, so the installed one is shown and no message
        // is given.
        QCOMPARE(previewCentre(*form), QColor(Qt::cyan));
        QVERIFY(fixture.messages.isEmpty());
        click(form->VrShadowButton1);
        QTRY_VERIFY(form.isNull());
        QVERIFY(fixture.messages.isEmpty());
        QCOMPARE(fixture.placed, 1);
        // The stored choice is the bare name, not either folder's path.
        QCOMPARE(fixture.state.SkinText.Text, QStringLiteral("Default"));
    }

    // Walking the list with the arrow keys passes a broken folder again and again: it is told of once.
    void unreadablePreviewToldOncePerFolder() {
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("Broken"));
        writeFile(fixture.skins() + QStringLiteral("/Broken/mask_MainForm.bmp"), "not a picture");
        // No picture at all; its message names the picture file it looked for.
        fixture.folder(QStringLiteral("Empty"));
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        QPointer<TForm22> form = fixture.open();
        QCOMPARE(listed(*form), (QStringList{"Blue", "Broken", "Empty"}));
        // Each pass moves down over Broken and Empty and back up, so each is visited three times.
        for (int pass = 0; pass < 3; ++pass) {
            QTest::keyClick(form->ListBox1, Qt::Key_Down);
            QTest::keyClick(form->ListBox1, Qt::Key_Down);
            QCOMPARE(current(*form), QStringLiteral("Empty"));
            QTest::keyClick(form->ListBox1, Qt::Key_Up);
            QTest::keyClick(form->ListBox1, Qt::Key_Up);
            QCOMPARE(current(*form), QStringLiteral("Blue"));
            QCOMPARE(previewCentre(*form), QColor(Qt::blue));
        }
        // Two messages after three passes: one per folder, in the order they were first visited.
        QCOMPARE(fixture.messages.size(), 2);
        QVERIFY2(fixture.messages.at(0).contains(QStringLiteral("/Broken/mask_MainForm.bmp")),
                 qPrintable(fixture.messages.at(0)));
        QVERIFY2(fixture.messages.at(1).contains(QStringLiteral("/Empty/mask_MainForm.bmp")),
                 qPrintable(fixture.messages.at(1)));
    }

    // A tick another window holds stopped (a setup window) stays stopped when the chooser closes, whether a
    // skin was put on or not; a running one runs on.
    void closingLeavesAHeldTimerStopped_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("change");
        QTest::newRow("held, skin changed") << true << true;
        QTest::newRow("held, cancelled") << true << false;
        QTest::newRow("running, skin changed") << false << true;
        QTest::newRow("running, cancelled") << false << false;
    }
    void closingLeavesAHeldTimerStopped() {
        QFETCH(bool, held);
        QFETCH(bool, change);
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("aqua"), Qt::cyan);
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        if (held)
            fixture.timer1.stop();
        // Built by hand so the place callback can stop the tick. Messages are not replaced, since
        // none is expected here.
        QPointer<TForm22> form = new TForm22(fixture.state, &fixture.timer1, [&fixture] {
            // Placing a skin stops the tick, as the main window's does.
            fixture.timer1.stop();
            ++fixture.placed;
        });
        // Only the user's layer; the installed folder does not exist in this fixture.
        form->Layers = [&fixture] {
            return QStringList{fixture.skins() + u'/'};
        };
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // A skin other than the one in force, so Change skin really places it.
        clickName(*form, QStringLiteral("aqua"));
        click(change ? form->VrShadowButton1 : form->VrShadowButton2);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(fixture.placed, change ? 1 : 0);
        // A running tick runs again even after the place callback stopped it; a held one stays
        // stopped whichever button was used.
        QCOMPARE(fixture.timer1.isActive(), !held);
    }

    void sameSkinChangesNothing() {
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("aqua"), Qt::cyan);
        // CRLF line endings and an extra key, so any rewrite would show in the byte comparison.
        writeFile(fixture.ini(), "[Main]\r\nSkin=Blue\r\nTransparency=10\r\n");
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        QPointer<TForm22> form = fixture.open();

        click(form->VrShadowButton1);
        QTRY_VERIFY(form.isNull());
        // Closing also clears the global Form22 pointer.
        QVERIFY(Form22 == nullptr);
        QCOMPARE(fixture.placed, 0);
        // Choosing the skin in force leaves the settings file byte for byte as it was.
        QCOMPARE(readFile(fixture.ini()), QByteArray("[Main]\r\nSkin=Blue\r\nTransparency=10\r\n"));
        QVERIFY(fixture.timer1.isActive());
    }

    void changeSkinWritesThenPlaces() {
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("aqua"), Qt::cyan);
        writeFile(fixture.ini(), "[Main]\r\nSkin=Blue\r\n");
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        // Checks made inside the callback prove the order: the settings file and SkinText already
        // hold the new skin when placing starts.
        QPointer<TForm22> form = new TForm22(fixture.state, &fixture.timer1, [&fixture] {
            // The choice is stored before the window is reskinned.
            QCOMPARE(core::Settings(fixture.state.AppDir).Text(core::keys::Skin, core::Reader::MainWindow),
                     QStringLiteral("aqua"));
            QCOMPARE(fixture.state.SkinText.Text, QStringLiteral("aqua"));
            ++fixture.placed;
            // Stopping here, as the main window's placing does, shows the chooser starts the tick
            // again afterwards.
            fixture.timer1.stop();
        });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));

        clickName(*form, QStringLiteral("aqua"));
        click(form->VrShadowButton1);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(fixture.placed, 1);
        QCOMPARE(fixture.state.SkinText.Text, QStringLiteral("aqua"));
        // Checked with contains, so other changes the rewrite makes to the file are not tested.
        QVERIFY(readFile(fixture.ini()).contains("Skin=aqua"));
        QVERIFY(fixture.timer1.isActive());
    }

    void refusesNoLoadableSkin_data() {
        QTest::addColumn<QString>("name");
        // Listed because it is a folder under Skins, but it is nested inside a skin.
        QTest::newRow("folder nested in a skin") << "extra";
        QTest::newRow("no window picture") << "Empty";
        QTest::newRow("unreadable window picture") << "Broken";
    }
    void refusesNoLoadableSkin() {
        QFETCH(QString, name);
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("Blue/extra"));
        fixture.folder(QStringLiteral("Empty"));
        fixture.folder(QStringLiteral("Broken"));
        // Present but not a picture.
        writeFile(fixture.skins() + QStringLiteral("/Broken/Mask_MainForm.bmp"), "not a picture");
        const QByteArray settings("[Main]\r\nSkin=Blue\r\n");
        writeFile(fixture.ini(), settings);
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        QPointer<TForm22> form = fixture.open();
        clickName(*form, name);
        // Clicking such a folder may already have given a preview message; clearing it leaves only
        // the refusal to count.
        fixture.messages.clear(); // the preview's own complaint

        click(form->VrShadowButton1);
        QCOMPARE(fixture.messages.size(), 1);
        // The refusal names the folder chosen and says that the skin in force stays.
        QVERIFY2(fixture.messages.first().contains(name) && fixture.messages.first().contains(u"\"Blue\" stays"),
                 qPrintable(fixture.messages.first()));
        QCOMPARE(readFile(fixture.ini()), settings);
        QCOMPARE(fixture.state.SkinText.Text, QStringLiteral("Blue"));
        QCOMPARE(fixture.placed, 0);
        // Still open for another choice.
        QVERIFY(form && form->isVisible());
        // Choosing the skin in force after a refusal closes the window without placing.
        clickName(*form, QStringLiteral("Blue"));
        click(form->VrShadowButton1);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(fixture.placed, 0);
    }

    void closingWithoutChangeStartsTimer_data() {
        QTest::addColumn<bool>("byCancel");
        QTest::newRow("Cancel") << true;
        QTest::newRow("window closed") << false;
    }
    void closingWithoutChangeStartsTimer() {
        QFETCH(bool, byCancel);
        SkinsFixture fixture;
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        fixture.folder(QStringLiteral("aqua"), Qt::cyan);
        fixture.state.SkinText.Text = QStringLiteral("Blue");
        QPointer<TForm22> form = fixture.open();
        clickName(*form, QStringLiteral("aqua"));
        if (byCancel)
            click(form->VrShadowButton2);
        else
            form->close();
        QTRY_VERIFY(form.isNull());
        QCOMPARE(fixture.placed, 0);
        QCOMPARE(fixture.state.SkinText.Text, QStringLiteral("Blue"));
        // Neither route creates a settings file.
        QVERIFY(!QFile::exists(fixture.ini()));
        QVERIFY(fixture.timer1.isActive());
    }

    void looksAsItShould() {
        SkinsFixture fixture;
        fixture.state.SkinHue.FontColor = 0x0000FF; // High colour: red, in the settings' BGR order
        fixture.folder(QStringLiteral("Blue"), Qt::blue);
        QPointer<TForm22> form = fixture.open();
        QCOMPARE(form->windowTitle(), QStringLiteral("Browse and Choose skins"));
        // Fixed size: the minimum equals the maximum, so the window cannot be resized.
        QCOMPARE(form->size(), QSize(418, 299));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->Panel1->size(), QSize(218, 282));
        QCOMPARE(form->VrShadowButton1->text(), QStringLiteral("Change skin"));
        QCOMPARE(form->VrShadowButton2->text(), QStringLiteral("Cancel"));
        // Both button outlines take SkinHue.FontColor, read in BGR order.
        QCOMPARE(form->VrShadowButton1->OutlineColor(), QColor(Qt::red));
        QCOMPARE(form->VrShadowButton2->OutlineColor(), QColor(Qt::red));
        QVERIFY(form->MySpot->Stretch() && form->MySpot->ProportionalStretch() && form->MySpot->Center() &&
                form->MySpot->Transparent());
        // Fitted by one factor: 60 x 110 into 216 x 280 is limited by the height.
        QCOMPARE(form->MySpot->PictureRect().height(), 280);
    }
};

QTEST_MAIN(TestSkinChooser)
#include "tst_skinchooser.moc"
