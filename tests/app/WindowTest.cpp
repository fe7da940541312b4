// The main window on its own: controls and their places, start-up state, the
// field limits, the keyboard, the real file dialog and message box, and the
// About box.

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <set>
#ifndef _WIN32
#include <signal.h>
#endif

#include "app/AboutDlg.h"
#include "app/DialogUnits.h"
#include "app/MorvaneApp.h"
#include "app/WindowSettings.h"
#include "device/VendorRequests.h"
#include "tests/app/AboutItem.h"
#include "tests/app/CapturedStream.h"
#include "tests/app/ModalHelper.h"
#include "tests/app/WindowRig.h"
#include "wave/WaveHeaderReader.h"

using namespace morvane;
using namespace morvane::test;

namespace {
// Set in main before the tests run. Qt allows one application object in a process, so the tests
// that call run() share this one.
CMorvaneApp* theApp = nullptr;
}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void applicationRunsTheWindowModallyUntilItCloses();
    void dialogUnitsFollowTheFont();
    void everyControlHasItsIdTextAndAPlaceOfItsOwn();
    void startsWithTheDefaults();
    void editFieldsRefuseTextPastTheirLimits();
    void tabVisitsTheEnabledControlsInOrder_data();
    void tabVisitsTheEnabledControlsInOrder();
    void arrowKeysMoveWithinTheRateGroup();
    void enterAndEscape_data();
    void enterAndEscape();
    void openFileShowsTheFileInTheControls();
    void messageBoxIsPlainAndOwnedByTheWindow();
    void fileDialogOffersAudioFilesAndTakesSeveral_data();
    void fileDialogOffersAudioFilesAndTakesSeveral();
    void aboutBoxOpensFromTheWindowMenuAndCloses();
    void startsWithTheFileNamedOnTheCommandLine();
    void droppedFileIsOpenedAsIfChosen_data();
    void droppedFileIsOpenedAsIfChosen();
    void boardStatusLineSitsBelowTheProgressBar();
    void statusLineShowsALongSentenceWhole();
    void theListAndTheStatusLineFollowTheWindowsSize();
    void theFolderSettleTimeAndSizeAreKeptAcrossTwoStarts();
    void aKeptSizeLargerThanTheScreenIsBoundedByIt();
    void aSignalToEndClosesTheWindowUnderAMessageBox();
    void damagedSettingsAreIgnoredAndSaidOnce_data();
    void damagedSettingsAreIgnoredAndSaidOnce();
};

// run() stays in the window's modal loop until the window closes, so everything to check while it
// is open is handed to whenModalShows beforehand. Escape at the end of the callback is what lets
// run() return.
void WindowTest::applicationRunsTheWindowModallyUntilItCloses() {
    SimulatedBoard board;
    LocalAudioFile file;
    bool seen = false;
    // A failed QVERIFY in here leaves the lambda and not the test. seen is set after the checks,
    // so the test outside can tell that the callback ran and got past them.
    whenModalShows([&](QDialog& dialog) {
        QVERIFY(qobject_cast<CMorvaneDlg*>(&dialog) != nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Morvane"));
        QVERIFY(dialog.isModal());
        seen = true;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(theApp->run(board, file), 0);
    QVERIFY(seen);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The window let the board go when it closed.
    QVERIFY(!board.isOpen());
    QVERIFY(!QApplication::windowIcon().pixmap(16, 16).isNull());
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height. Explicit base units make the first checks independent of the fonts installed; the later
// ones measure a real font.
void WindowTest::dialogUnitsFollowTheFont() {
    // The classic 8-point dialog font has base units 6 x 13: a 320 x 200 unit
    // dialog is 480 x 325 pixels, and halves round away from zero.
    const DialogUnits classic(6, 13);
    // 320 * 6 / 4 = 480 and 200 * 13 / 8 = 325, both without a remainder.
    QCOMPARE(classic.size(320, 200), QSize(480, 325));
    // x is 14 * 6 / 4 = 21, y is 33 * 13 / 8 = 53.625 and goes to 54, the width 46.5 goes up to
    // 47, and the height 16.25 goes down to 16.
    QCOMPARE(classic.rect(14, 33, 31, 10), QRect(21, 54, 47, 16));
    // Here the half is in y: 164 * 13 / 8 = 266.5 becomes 267. The height 9.75 becomes 10.
    QCOMPARE(classic.rect(50, 164, 232, 6), QRect(75, 267, 348, 10));

    // A font twice the size gives a window about twice the size, in proportion.
    QFont small = dialogFont();
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(16);
    const QSize a = DialogUnits(small).size(320, 200);
    const QSize b = DialogUnits(large).size(320, 200);
    // Glyph widths and line heights are rounded to pixels at each size, so twice the points is not
    // exactly twice the pixels. The bounds of 1.7 and 2.3 allow for that and still rule out a size
    // that ignores the font.
    QVERIFY2(b.width() > 1.7 * a.width() && b.width() < 2.3 * a.width(), "width");
    QVERIFY2(b.height() > 1.7 * a.height() && b.height() < 2.3 * a.height(), "height");
}

void WindowTest::everyControlHasItsIdTextAndAPlaceOfItsOwn() {
    WindowRig rig;
    // Taken from the window's own font, so the expected sizes hold whatever font the platform
    // supplies.
    const DialogUnits du(rig.window->font());
    QCOMPARE(rig.window->size(), du.size(320, 200));

    // A null text means that this test checks the control's kind and place but not what it shows.
    struct Expected {
        const char* id;
        const char* kind;
        const char* text;
    };
    const Expected table[] = {
        {"1005", "QRadioButton", "192k"},     {"1006", "QRadioButton", "176.4k"},
        {"1007", "QRadioButton", "96k"},      {"1008", "QRadioButton", "88.2k"},
        {"1009", "QRadioButton", "48k"},      {"1010", "QRadioButton", "44.1k"},
        {"1000", "QPushButton", "Open File"}, {"1001", "QPushButton", "Play"},
        {"1002", "QPushButton", "Stop"},      {"1003", "QLineEdit", nullptr},
        {"1004", "QLabel", nullptr},          {"1011", "QProgressBar", nullptr},
        {"1012", "QLineEdit", nullptr},       {"1013", "QLineEdit", nullptr},
        {"1014", "QLineEdit", nullptr},       {"1015", "QLineEdit", nullptr},
        {"1016", "QLineEdit", nullptr},
    };
    QList<QWidget*> placed;
    for (const Expected& e : table) {
        QWidget* w = rig.control<QWidget>(e.id);
        QVERIFY2(w != nullptr, e.id);
        // className() gives the most derived class that has its own meta-object, so a control
        // replaced by a Q_OBJECT subclass fails here even though findChild would still find it.
        QCOMPARE(w->metaObject()->className(), e.kind);
        if (e.text != nullptr) {
            // Reading text as a property works for radio buttons and push buttons alike, with no
            // cast for each kind.
            QCOMPARE(w->property("text").toString(), QString::fromUtf8(e.text));
        }
        placed << w;
    }
    // The labels are looked up by their text, in the order of coef(0) to coef(4), so index i pairs
    // a label with its field.
    const char* const labels[] = {"a0:   0x", "a1:   0x", "a2:   0x", "b1:   0x", "b2:   0x"};
    const QList<QLabel*> all = rig.window->findChildren<QLabel*>();
    for (int i = 0; i < 5; ++i) {
        auto it = std::find_if(all.begin(), all.end(), [&](QLabel* l) {
            return l->text() == QString::fromUtf8(labels[i]);
        });
        QVERIFY2(it != all.end(), labels[i]);
        // Left of its field, on its line.
        QVERIFY((*it)->geometry().right() < rig.coef(i)->geometry().left());
        // Centres are compared and not tops, so a label and its field may differ in height. Four
        // vertical units are 6.5 pixels at the classic base height of 13.
        QVERIFY(std::abs((*it)->geometry().center().y() - rig.coef(i)->geometry().center().y()) <=
                du.y(4));
        placed << *it;
    }

    // Every control inside the window and clear of every other one; the rate
    // buttons and the coefficient fields stacked in their order.
    const QRect client = rig.window->rect();
    // geometry() is relative to the parent, so these comparisons need the widgets to be direct
    // children of the window. The list holds 17 controls and 5 labels; starting j at i + 1 tests
    // each of the 231 pairs once.
    for (int i = 0; i < placed.size(); ++i) {
        QVERIFY2(client.contains(placed[i]->geometry()), qPrintable(placed[i]->objectName()));
        for (int j = i + 1; j < placed.size(); ++j) {
            QVERIFY2(
                !placed[i]->geometry().intersects(placed[j]->geometry()),
                qPrintable(placed[i]->objectName() + QLatin1Char('/') + placed[j]->objectName()));
        }
    }
    for (int i = 1; i < 6; ++i) {
        // bottom() is the last row inside the rectangle, so buttons that touch still pass: one at
        // top 10 with height 5 has bottom 14, and the next may start at 15.
        QVERIFY(rig.rate(i - 1)->geometry().bottom() < rig.rate(i)->geometry().top());
    }
    for (int i = 1; i < 5; ++i) {
        QVERIFY(rig.coef(i - 1)->geometry().bottom() < rig.coef(i)->geometry().top());
    }

    // The frame can be resized; the controls stay where they are.
    const QRect play = rig.play()->geometry();
    rig.window->resize(rig.window->size() * 3 / 2);
    QCOMPARE(rig.play()->geometry(), play);
    // Never smaller than designed, or Play, Stop and the bar would be cut off.
    rig.window->resize(du.size(320, 200) / 2);
    QCOMPARE(rig.window->size(), du.size(320, 200));
    // Width and height are limited separately: the doubled width is kept while the halved height
    // is raised to the designed one.
    rig.window->resize(du.size(320, 200).width() * 2, du.size(320, 200).height() / 2);
    QCOMPARE(rig.window->size(), QSize(du.size(320, 200).width() * 2, du.size(320, 200).height()));
}

void WindowTest::startsWithTheDefaults() {
    WindowRig rig;
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Morvane"));
    // rate(0) is the 192k button. The loop below checks the others too, so a second button checked
    // by mistake is noticed.
    QVERIFY(rig.rate(0)->isChecked());
    for (int i = 1; i < 6; ++i) {
        QVERIFY(!rig.rate(i)->isChecked());
    }
    QCOMPARE(rig.coef(0)->text(), QStringLiteral("3FFFFFFF"));
    for (int i = 1; i < 5; ++i) {
        QCOMPARE(rig.coef(i)->text(), QStringLiteral("00000000"));
    }
    QCOMPARE(rig.path()->text(), QString());
    QCOMPARE(rig.time()->text(), QString());  // the template's 00:00:00 is replaced
    QVERIFY(rig.openFile()->isEnabled());
    // Play waits for a file that passes its checks, and Stop for a stream; at start-up there is
    // neither.
    QVERIFY(!rig.play()->isEnabled());
    QVERIFY(!rig.stop()->isEnabled());
    // Board 0 is opened at once.
    QVERIFY(rig.board.isOpen());

    const Qt::WindowFlags flags = rig.window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!rig.window->windowIcon().pixmap(32, 32).isNull());

    // Focus and the final frame position are settled once the window is up and active, so these
    // checks come after the ones that need no visible window.
    QVERIFY(rig.showActive());
    QCOMPARE(QApplication::focusWidget(), rig.openFile());
    const QPoint offCentre =
        rig.window->frameGeometry().center() - rig.window->screen()->availableGeometry().center();
    // manhattanLength() adds the horizontal and the vertical offset. Halving an odd number of
    // pixels can lose one on each axis, hence the 2.
    QVERIFY2(offCentre.manhattanLength() <= 2, "centred on its screen");
}

void WindowTest::editFieldsRefuseTextPastTheirLimits() {
    WindowRig rig;
    QVERIFY(rig.showActive());
    for (int i = 0; i < 5; ++i) {
        QLineEdit* field = rig.coef(i);
        // The first field starts with eight characters, which is already the limit; without
        // clearing it, the typed digits would be refused from the start.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("123456789"));
        // Nine digits are typed and the ninth is dropped. The eight kept are the first eight, so
        // text past the limit does not push out what is there.
        QCOMPARE(field->text(), QStringLiteral("12345678"));
    }
    rig.path()->clear();
    QTest::keyClicks(rig.path(), QString(300, QLatin1Char('p')));
    // 300 characters are typed and 256 remain.
    QCOMPARE(rig.path()->text().size(), 256);
}

void WindowTest::tabVisitsTheEnabledControlsInOrder_data() {
    QTest::addColumn<bool>("playOn");
    QTest::addColumn<bool>("stopOn");
    QTest::addColumn<QStringList>("cycle");
    // The fields follow the buttons in each row. The rate buttons are not among the stops, so a
    // change that makes Tab visit them fails here.
    const QStringList fields = {"1003", "1012", "1013", "1014", "1015", "1016"};
    // Each cycle ends with the control it began with, which shows that Tab wraps round after the
    // last field. Play, Stop and Pause are disabled in this row and have to be skipped.
    QTest::newRow("start-up") << false << false
                              << (QStringList{"1000"} + fields + QStringList{"1000"});
    QTest::newRow("file loaded") << true << false
                                 << (QStringList{"1000", "1001"} + fields + QStringList{"1000"});
    // Pause is on with Stop.
    QTest::newRow("all buttons") << true << true
                                 << (QStringList{"1000", "1001", "1002", "pause"} + fields +
                                     QStringList{"1000"});
}

void WindowTest::tabVisitsTheEnabledControlsInOrder() {
    QFETCH(bool, playOn);
    QFETCH(bool, stopOn);
    QFETCH(QStringList, cycle);
    WindowRig rig;
    // The buttons are switched through the view, with no file and no stream, so the test depends
    // on the tab order alone.
    rig.window->view().enable(Button::Play, playOn);
    rig.window->view().enable(Button::Stop, stopOn);
    QVERIFY(rig.showActive());

    // The list starts with whatever has the focus when the window becomes active, so the starting
    // control is part of the comparison.
    QStringList seen{QApplication::focusWidget()->objectName()};
    // The loop ends at the expected length even when the focus goes astray; a wrong order then
    // fails the comparison and cannot loop for ever.
    while (seen.size() < cycle.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, cycle);

    // The cycle has come back to Open File, so one step backwards has to wrap to the last field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("1016"));
}

void WindowTest::arrowKeysMoveWithinTheRateGroup() {
    WindowRig rig;
    QVERIFY(rig.showActive());
    // The click both checks the button and gives it the focus, which the arrow key needs to act on
    // the group.
    QTest::mouseClick(rig.rate(2), Qt::LeftButton);
    QVERIFY(rig.rate(2)->isChecked());
    QCOMPARE(QApplication::focusWidget(), rig.rate(2));
    QTest::keyClick(rig.rate(2), Qt::Key_Down);
    // Down moves the check and the focus together, from 96k to 88.2k, the next button below.
    QVERIFY(rig.rate(3)->isChecked());
    QVERIFY(!rig.rate(2)->isChecked());
    QCOMPARE(QApplication::focusWidget(), rig.rate(3));
}

void WindowTest::enterAndEscape_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Keys and modifiers are stored as plain int in the rows, and turned back into Qt's types
    // where the key is sent.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("result");
    const int none = Qt::NoModifier;
    QTest::newRow("Enter in the path")
        << "1003" << int(Qt::Key_Return) << none << true << int(QDialog::Accepted);
    // The Enter of the keypad is a key of its own in Qt, with its own modifier, so it needs its
    // own row beside Key_Return.
    QTest::newRow("keypad Enter in b2") << "1016" << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                        << true << int(QDialog::Accepted);
    QTest::newRow("Enter on a rate button")
        << "1009" << int(Qt::Key_Return) << none << true << int(QDialog::Accepted);
    QTest::newRow("Escape in the path")
        << "1003" << int(Qt::Key_Escape) << none << true << int(QDialog::Rejected);
    QTest::newRow("Escape on Open File")
        << "1000" << int(Qt::Key_Escape) << none << true << int(QDialog::Rejected);
    // A focused button takes Enter for itself, so the window stays open. The 0 just fills the
    // column, as the result is compared in the closing rows alone.
    QTest::newRow("Enter on Open File") << "1000" << int(Qt::Key_Return) << none << false << 0;
}

void WindowTest::enterAndEscape() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    QFETCH(int, result);

    WindowRig rig;
    QVERIFY(rig.showActive());
    // Something typed that only a read-back of the controls brings into the state.
    rig.path()->setText(QStringLiteral("typed.wav"));
    rig.fileAnswers.push_back(std::nullopt);  // Open File is cancelled if it runs

    QWidget* target = rig.control<QWidget>(focus.toLatin1().constData());
    target->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(!rig.window->isVisible(), closes);
    if (closes) {
        QCOMPARE(rig.window->result(), result);
        // Accepting reads the controls back into the state before the window closes, so the typed
        // path arrives there. Rejecting leaves the state without it.
        const bool readBack = result == QDialog::Accepted;
        QCOMPARE(rig.window->state().path == "typed.wav", readBack);
        // The queued answer is still there, so the key closed the window without also pressing
        // Open File.
        QCOMPARE(rig.fileAnswers.size(), size_t(1));
    } else {
        // Enter clicked the focused button: the file dialog was asked.
        QVERIFY(rig.fileAnswers.empty());
    }
}

void WindowTest::openFileShowsTheFileInTheControls() {
    WindowRig rig;
    const std::string good = writePlayableWave(rig.dir, "good.wav", 44100, 24);
    rig.openFileWith(good);
    QVERIFY(rig.messages.empty());
    QCOMPARE(rig.path()->text(), QString::fromStdString(good));
    // rate(5) is the 44.1k button: the rate comes from the file's header and replaces the 192k
    // chosen at start-up.
    QVERIFY(rig.rate(5)->isChecked());
    QCOMPARE(rig.time()->text(), QStringLiteral("00:00:02"));  // 589824 bytes at 264600 per s
    QVERIFY(rig.play()->isEnabled());
    // Opening a file sets the board's rate once. For 44.1k the request carries the single byte
    // 0x00, and no other control request follows it.
    const auto configs = rig.requests(VR_CONFIG);
    QCOMPARE(configs.size(), size_t(1));
    QCOMPARE(rig.board.controlRequests().back().data, std::vector<uint8_t>{0x00});

    // A file that is refused has to take back what the good file before it switched on, so Play is
    // expected to go off again here.
    WaveLayout mono;
    mono.channels = 1;
    mono.dataBytes = 4096;
    rig.openFileWith(rig.dir.writeWave("mono.wav", mono));
    QCOMPARE(rig.messages, std::vector<std::string>{kMsgNotStereo});
    QVERIFY(!rig.play()->isEnabled());

    // Extensible PCM: one more box after the reader's, naming the path chosen.
    WaveLayout extensible;
    extensible.formatTag = 0xFFFE;
    extensible.dataBytes = 4096;
    const std::string tone = rig.dir.writeWave("tone.wav", extensible);
    rig.openFileWith(tone);
    // messages is not cleared between the files: entry 0 is from the mono file, and entries 1 and
    // 2 are from this one.
    QCOMPARE(rig.messages.size(), size_t(3));
    QCOMPARE(rig.messages[1], std::string(kMsgNotPcm));
    const std::string& hint = rig.messages[2];
    // The suggested output lies in the same folder and takes the name of the input with -pcm
    // added: tone.wav gives tone-pcm.wav. Both paths are quoted, so that a space in a folder name
    // does not split them.
    const std::string command =
        "sox \"" + tone + "\" -t wavpcm \"" + rig.dir.file("tone-pcm.wav") + "\"";
    // rfind with position 0 can match at the very start alone, which makes it a test for the
    // prefix.
    QVERIFY(hint.rfind("This file holds 24-bit stereo PCM", 0) == 0);
    // The sizes are unsigned, so the length is checked before the subtraction; a hint shorter than
    // the command would otherwise wrap round to a huge offset.
    QVERIFY(hint.size() > command.size() &&
            hint.compare(hint.size() - command.size(), command.size(), command) == 0);
    QVERIFY(!rig.play()->isEnabled());
}

void WindowTest::messageBoxIsPlainAndOwnedByTheWindow() {
    WindowRig rig;
    QVERIFY(rig.showActive());
    rig.window->view().setMessageSink({});  // the real box
    bool seen = false;
    // The real box blocks showMessage() until it is answered, so the callback that checks it and
    // clicks OK has to be in place before the call.
    whenModalShows([&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("Cannot found FX2LP device."));
        QCOMPARE(box->windowTitle(),
                 QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        // Fixes the title to this test program's name as well, so renaming the executable means
        // changing this line.
        QCOMPARE(box->windowTitle(), QStringLiteral("app_window_test"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->parentWidget(), rig.window.get());
        seen = true;
        box->button(QMessageBox::Ok)->click();
    });
    rig.window->view().showMessage("Cannot found FX2LP device.");
    QVERIFY(seen);
}

// How the test answers the real file dialog.
enum class DialogAnswer { OneFile, TwoFiles, TypedMissingName, Cancel };
// addColumn and QFETCH pass values through Qt's metatype system, which has to know the enum.
Q_DECLARE_METATYPE(DialogAnswer)

void WindowTest::fileDialogOffersAudioFilesAndTakesSeveral_data() {
    QTest::addColumn<DialogAnswer>("answer");
    QTest::addColumn<QStringList>("expected");  // in the folder; none for nothing
    // The expected names are given without a folder, because the temporary folder is known only
    // once the test itself runs.
    QTest::newRow("one file") << DialogAnswer::OneFile << QStringList{"b.dff"};
    QTest::newRow("two files, each") << DialogAnswer::TwoFiles << QStringList{"a.wav", "b.dff"};
    // The platform's dialog takes only files that exist.
    QTest::newRow("a name that does not exist") << DialogAnswer::TypedMissingName << QStringList{};
    QTest::newRow("cancelled") << DialogAnswer::Cancel << QStringList{};
}

void WindowTest::fileDialogOffersAudioFilesAndTakesSeveral() {
    QFETCH(DialogAnswer, answer);
    QFETCH(QStringList, expected);

    WindowRig rig;
    rig.dir.write("a.wav", {1});
    rig.dir.write("b.dff", {2});
    rig.dir.write("c.txt", {3});
    rig.dir.write("d.flac", {4});
    const QString folder = QString::fromStdString(rig.dir.path());
    QVERIFY(rig.showActive());
    rig.window->view().setFileChooser({});  // the real dialog

    whenModalShows([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        QVERIFY(files != nullptr);
        QCOMPARE(files->parentWidget(), rig.window.get());
        auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        // The audio files first, then the playlists a drop takes too.
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->currentText(), QStringLiteral("AUDIO Files (*.wav;*.flac;*.dff)"));
        QCOMPARE(types->itemText(1), QStringLiteral("Playlists (*.m3u;*.m3u8;*.cue)"));

        files->setDirectory(folder);
        auto* view = files->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(view != nullptr);
        auto shown = [view] {
            std::set<QString> names;
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r) {
                names.insert(view->model()->index(r, 0, root).data().toString());
            }
            return names;
        };
        const std::set<QString> audio = {QStringLiteral("a.wav"), QStringLiteral("b.dff"),
                                         QStringLiteral("d.flac")};
        QVERIFY(QTest::qWaitFor([&] { return shown() == audio; }, 5000));

        // Clicks a file as the user would, Ctrl held to add to the selection.
        auto select = [&](const QString& name) {
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r) {
                const QModelIndex index = view->model()->index(r, 0, root);
                if (index.data().toString() == name) {
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                      view->visualRect(index).center());
                }
            }
        };
        switch (answer) {
            case DialogAnswer::OneFile:
                select(QStringLiteral("b.dff"));
                dialog.accept();  // the dialog's own Open button
                break;
            case DialogAnswer::TwoFiles:
                select(QStringLiteral("a.wav"));
                select(QStringLiteral("b.dff"));
                QCOMPARE(view->selectionModel()->selectedRows().size(), 2);
                dialog.accept();  // the dialog's own Open button
                break;
            case DialogAnswer::TypedMissingName: {
                auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name != nullptr);
                name->setText(QStringLiteral("missing.wav"));
                // The dialog says the file is not there, and stays.
                whenModalShows([](QDialog& warning) {
                    QVERIFY(qobject_cast<QMessageBox*>(&warning) != nullptr);
                    warning.accept();
                });
                dialog.accept();  // the dialog's own Open button
                break;
            }
            case DialogAnswer::Cancel:
                files->reject();
                break;
        }
    });
    const std::vector<std::string> chosen = rig.window->view().chooseFiles(FileDialogOptions{});

    QStringList want;
    for (const QString& name : expected) {
        want << QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
    }
    QStringList got;
    for (const std::string& path : chosen) {
        got << QString::fromStdString(path);
    }
    QCOMPARE(got, want);
}

void WindowTest::aboutBoxOpensFromTheWindowMenuAndCloses() {
    WindowRig rig;
    QVERIFY(rig.showActive());
    // The ampersand marks the letter that picks the item from the keyboard and is part of the text
    // compared.
    QCOMPARE(aboutItemText(*rig.window), QStringLiteral("&About Morvane..."));

    bool seen = false;
    whenModalShows([&](QDialog& dialog) {
        auto* about = qobject_cast<CAboutDlg*>(&dialog);
        QVERIFY(about != nullptr);
        QCOMPARE(about->windowTitle(), QStringLiteral("About Morvane"));
        QCOMPARE(about->parentWidget(), rig.window.get());
        // The About box is measured by its own font, in the same dialog units as the main window.
        QCOMPARE(about->size(), DialogUnits(about->font()).size(170, 62));
        const QPoint offCentre =
            about->frameGeometry().center() - rig.window->frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2, "centred over the main window");

        QStringList texts;
        bool icon = false;
        // The icon sits in a label as well, one with a pixmap and no text. It adds an empty string
        // to texts, which is why three entries are expected below for two lines of text.
        for (QLabel* label : about->findChildren<QLabel*>()) {
            texts << label->text();
            icon = icon || !label->pixmap().isNull();
        }
        QVERIFY(icon);
        QVERIFY(texts.contains(QStringLiteral("Morvane, Version 1.0")));
        QCOMPARE(texts.size(), 3);  // the icon and two lines of text

        auto* ok = about->findChild<QPushButton*>(QStringLiteral("1"));
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        seen = true;
        // The click has to hide the box at once, since the next line looks at it while still
        // inside the callback.
        ok->click();
        QVERIFY(!about->isVisible());
    });
    chooseAboutItem(*rig.window);
    // Polled, so the test holds whether chooseAboutItem() returns before or after the box has been
    // shown.
    QTRY_VERIFY_WITH_TIMEOUT(seen, 5000);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(rig.window->isVisible());
}

void WindowTest::startsWithTheFileNamedOnTheCommandLine() {
    // Qt's arguments begin with the program; the rest is the parser's
    // (CommandLineTest).
    const auto filesOf = [](const QStringList& arguments) {
        return CMorvaneApp::commandLineOf(arguments).files;
    };
    using Files = std::vector<std::string>;
    QCOMPARE(filesOf({"morvane"}), Files{});
    QCOMPARE(filesOf({"morvane", "/music/a b.wav"}), Files{"/music/a b.wav"});
    QCOMPARE(filesOf({"morvane", "a.wav", "b.wav"}), (Files{"a.wav", "b.wav"}));
    QCOMPARE(filesOf({"morvane", "--", "--version"}), Files{"--version"});
    QCOMPARE(filesOf({"morvane", "--"}), Files{});

    TempDir dir;
    const std::string good = writePlayableWave(dir, "good.wav", 44100, 24);
    {
        SimulatedBoard board;
        LocalAudioFile file;
        bool seen = false;
        whenModalShows([&](QDialog& dialog) {
            auto* window = qobject_cast<CMorvaneDlg*>(&dialog);
            QVERIFY(window != nullptr);
            const MainControls& c = window->controls();
            QTRY_VERIFY(c.play->isEnabled());
            QCOMPARE(c.path->text(), QString::fromStdString(good));
            QVERIFY(c.rate[5]->isChecked());
            QCOMPARE(c.time->text(), QStringLiteral("00:00:02"));
            QCOMPARE(board.controlRequests().back().data, std::vector<uint8_t>{0x00});
            seen = true;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(theApp->run(board, file, nullptr, {good}), 0);
        QVERIFY(seen);
    }

    // A file that fails its checks shows its message box over the window.
    WaveLayout mono;
    mono.channels = 1;
    mono.dataBytes = 4096;
    const std::string bad = dir.writeWave("mono.wav", mono);
    SimulatedBoard board;
    LocalAudioFile file;
    QString shown;
    // The window is up before the box: the box is what the watch waits for.
    whenModalShows<QMessageBox>([&](QMessageBox& dialog) {
        QMessageBox* box = &dialog;
        shown = box->text();
        QVERIFY(qobject_cast<CMorvaneDlg*>(box->parentWidget()) != nullptr);
        // The window comes back once the box is dismissed.
        whenModalShows<QDialog>([&](QDialog& window) {
            QVERIFY(!qobject_cast<CMorvaneDlg*>(&window)->controls().play->isEnabled());
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        box->accept();
    });
    QCOMPARE(theApp->run(board, file, nullptr, {bad}), 0);
    QCOMPARE(shown, QString::fromUtf8(kMsgNotStereo));
    QVERIFY(board.controlRequests().empty());
}

void WindowTest::droppedFileIsOpenedAsIfChosen_data() {
    QTest::addColumn<QString>("over");  // control id, or empty for a bare part of the window
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("opened");  // file name, or empty when nothing is opened
    QTest::newRow("one file") << QString() << QStringList{"good.wav"} << "good.wav";
    // Both files can be played, so the row shows that the order of the drop decides which one is
    // loaded.
    QTest::newRow("several: the first is loaded")
        << "1001" << QStringList{"other.wav", "good.wav"} << "other.wav";
    QTest::newRow("over the path field") << "1003" << QStringList{"good.wav"} << "good.wav";
    // The link comes first and is passed over; the first local file after it is the one opened.
    QTest::newRow("a web link is not a file")
        << "1012" << QStringList{"https://example.org/good.wav", "other.wav"} << "other.wav";
    // With no local file in the drag, the window refuses it on entering and no drop event is sent.
    QTest::newRow("no file at all")
        << QString() << QStringList{"https://example.org/good.wav"} << QString();
}

void WindowTest::droppedFileIsOpenedAsIfChosen() {
    QFETCH(QString, over);
    QFETCH(QStringList, urls);
    QFETCH(QString, opened);
    WindowRig rig;
    // The two files differ in rate, which tells the checks below which one was opened.
    writePlayableWave(rig.dir, "good.wav", 44100, 24);
    writePlayableWave(rig.dir, "other.wav", 96000, 48);
    QVERIFY(rig.showActive());
    QMimeData data;
    QList<QUrl> list;
    for (const QString& url : urls) {
        // A colon marks a complete address. A name without one stands for a file in the rig's
        // folder, turned into a file URL as a file manager would pass it.
        list << (url.contains(':') ? QUrl(url)
                                   : QUrl::fromLocalFile(
                                         QString::fromStdString(rig.dir.file(url.toStdString()))));
    }
    data.setUrls(list);
    // A line edit accepts dropped text by itself. With text on offer, a drop over a field would be
    // inserted there if the window did not take it first.
    data.setText(list.first().toString());  // as file managers offer it too

    // A bare part of the window: left of the time display, under the rates.
    const WindowRig::Drag drag =
        over.isEmpty()
            ? rig.dragAndDrop(DialogUnits(rig.window->font()).rect(14, 120, 30, 10).center(), data)
            : rig.dragAndDrop(rig.control<QWidget>(qPrintable(over)), data);
    // The answer on entering already depends on whether there is a local file, so a useless drag
    // is refused before the button is let go.
    QCOMPARE(drag.taken, !opened.isEmpty());
    QCOMPARE(drag.dropped, !opened.isEmpty());
    QTest::qWait(20);  // the open runs once the drop has returned
    // Nothing is expected to happen in this case, so there is no change to wait for; the short
    // wait above gives an unwanted open time to show itself.
    if (opened.isEmpty()) {
        QCOMPARE(rig.path()->text(), QString());
        QVERIFY(rig.requests(VR_CONFIG).empty());
        return;
    }
    const std::string path = rig.dir.file(opened.toStdString());
    // In the platform's separators, as the file dialog gives a path.
    QTRY_COMPARE(rig.path()->text(), QDir::toNativeSeparators(QString::fromStdString(path)));
    QVERIFY(rig.play()->isEnabled());
    // good.wav is 44.1k and has to check rate(5); other.wav is 96k and has to check rate(2).
    QVERIFY(rig.rate(opened == "good.wav" ? 5 : 2)->isChecked());
    // The same for both files: 589824 / 264600 is 2.2 s, and 1179648 / 576000 is 2.05 s; fractions
    // of a second are cut off.
    QCOMPARE(rig.time()->text(), QStringLiteral("00:00:02"));
    // One request even when two files were dropped, so the second file was not opened on top of
    // the first.
    QCOMPARE(rig.requests(VR_CONFIG).size(), size_t(1));
    // The dialog of Open File did not come up; an answer would have been taken.
    QVERIFY(rig.messages.empty());
}

void WindowTest::boardStatusLineSitsBelowTheProgressBar() {
    WindowRig rig;
    const QLabel* line = rig.control<QLabel>("boardStatus");
    QVERIFY(line != nullptr);
    const QRect bar = rig.progress()->geometry();
    QVERIFY(line->geometry().top() > bar.bottom());
    // bottom() is the last row of the line, so it has to be smaller than the height for the line
    // to lie inside the window.
    QVERIFY(line->geometry().bottom() < rig.window->height());
    QCOMPARE(line->geometry().left(), bar.left());
    QVERIFY(line->geometry().right() < rig.window->width());
    // Without a board watch, the window has nothing to say there.
    QCOMPARE(line->text(), QString());
}

void WindowTest::statusLineShowsALongSentenceWhole() {
    WindowRig rig;
    rig.window->show();
    QLabel* line = rig.control<QLabel>("boardStatus");
    QVERIFY(line != nullptr);
    QMap<QString, QRect> places;
    // Notes where each named control is before any text is shown. The status line is left out
    // because it is the one meant to change, and widgets without a name because the map could not
    // tell them apart.
    for (QWidget* w : rig.window->findChildren<QWidget*>()) {
        if (w != line && !w->objectName().isEmpty()) {
            places[w->objectName()] = w->geometry();
        }
    }
    // The empty line's place and the window's size are taken here as the measure for everything
    // that follows, the return to them included.
    const QRect oneLine = line->geometry();
    const QSize template_ = rig.window->size();

    // The gap report, and a text three times its length.
    const QString gaps = QStringLiteral(
        "Playback was interrupted 3 times (1.2 s in all) because the file could not be read "
        "fast enough.");
    // The longest text comes last, so the window's height after the loop is the one it needed for
    // that text.
    for (const QString& text : {gaps, gaps + QLatin1Char(' ') + gaps + QLatin1Char(' ') + gaps}) {
        rig.window->view().clearNotice();  // each text alone
        rig.window->view().showNotice(text.toStdString());
        QCOMPARE(line->text(), text);
        // Whole: every word on the line's width, every line within its height,
        // and the line within the window.
        QVERIFY(line->wordWrap());
        // heightForWidth() is the height the wrapped text needs at the line's present width. If it
        // were more than the line has, the last rows of text would be cut off.
        QVERIFY2(line->heightForWidth(line->width()) <= line->height(),
                 qPrintable(QStringLiteral("needs %1 px, has %2")
                                .arg(line->heightForWidth(line->width()))
                                .arg(line->height())));
        // A wrapped label cannot break inside a word, so its least width has to fit too.
        QVERIFY(line->minimumSizeHint().width() <= line->width());
        QVERIFY(rig.window->rect().contains(line->geometry()));
        // The line may grow downwards only: its top left corner and its width stay, and so does
        // each named control around it.
        QCOMPARE(line->geometry().topLeft(), oneLine.topLeft());
        QCOMPARE(line->width(), oneLine.width());
        for (auto it = places.begin(); it != places.end(); ++it) {
            QCOMPARE(rig.window->findChild<QWidget*>(it.key())->geometry(), it.value());
        }
        QCOMPARE(rig.window->width(), template_.width());
    }
    // The long text did not fit the template's height; the window grew.
    QVERIFY(rig.window->height() > template_.height());

    // Back to a short line: one line again, and the template's least size.
    rig.window->view().clearNotice();
    QCOMPARE(line->geometry(), oneLine);
    // The least size is compared and not the present one: clearing the notice has to let the user
    // make the window small again, and the test does not ask it to shrink by itself.
    QCOMPARE(rig.window->minimumSize(), template_);
}

// Wider and taller, the list takes the room and the status line the width;
// every other control keeps its place. The height a long status line took is
// given back when it is gone.
void WindowTest::theListAndTheStatusLineFollowTheWindowsSize() {
    WindowRig rig;
    rig.window->show();
    QLabel* line = rig.control<QLabel>("boardStatus");
    QWidget* list = rig.control<QWidget>("playList");
    const QString longName = QString(60, QLatin1Char('n')) + QStringLiteral(".wav");
    QVERIFY(rig.window->openFromOutside(
        {QString::fromStdString(writePlayableWave(rig.dir, "a.wav", 48000, 20)),
         QString::fromStdString(writePlayableWave(rig.dir, longName.toStdString(), 48000, 20))}));
    QTRY_VERIFY(list->isVisible());
    QMap<QString, QRect> places;
    for (QWidget* w : rig.window->findChildren<QWidget*>()) {
        if (w != line && w != list && !w->objectName().isEmpty() &&
            w->parent() == rig.window.get()) {
            places[w->objectName()] = w->geometry();
        }
    }
    const QSize least = rig.window->size();
    const int margin = least.width() - list->geometry().right() - 1;
    // The template's margin is 7 units each way, and a unit down (an eighth of
    // the font's height) need not be as many pixels as one across.
    const int bottomMargin = DialogUnits(rig.window->font()).y(7);
    const auto fillsTheRest = [&] {
        const QRect room = rig.window->rect();
        return list->geometry().left() == margin &&
               list->geometry().right() == room.right() - margin &&
               list->geometry().bottom() == room.bottom() - bottomMargin &&
               line->geometry().right() == list->geometry().right() &&
               list->geometry().top() > line->geometry().bottom();
    };
    QVERIFY(fillsTheRest());

    const QString gaps = QStringLiteral(
        "Playback was interrupted 3 times (1.2 s in all) because the file could not be read "
        "fast enough.");
    const QString longText = gaps + QLatin1Char(' ') + gaps + QLatin1Char(' ') + gaps;
    for (const QSize size : {QSize(1100, least.height() + 200), least,
                             QSize(least.width() + 40, least.height() + 80)}) {
        rig.window->resize(size);
        QCOMPARE(rig.window->size(), size);
        QVERIFY(fillsTheRest());
        QVERIFY(line->heightForWidth(line->width()) <= line->height());
        for (auto it = places.begin(); it != places.end(); ++it) {
            QCOMPARE(rig.window->findChild<QWidget*>(it.key())->geometry(), it.value());
        }
    }
    // The long name is seen whole in a wide window.
    rig.window->resize(1100, least.height());
    auto* view = qobject_cast<QAbstractItemView*>(list);
    const QModelIndex named = view->model()->index(1, 0);
    QVERIFY(view->visualRect(named).width() >=
            view->fontMetrics().horizontalAdvance(longName) + view->iconSize().width());
    QVERIFY(list->width() >= 1100 - 2 * margin);

    // Back at the least size, a long status line grows the window only as it
    // needs, and a short one gives the height back, both ways, again and again.
    rig.window->resize(least);
    int grown = 0;
    for (int round = 0; round < 3; ++round) {
        rig.window->view().clearNotice();
        rig.window->view().showNotice(longText.toStdString());
        QVERIFY(rig.window->height() > least.height());
        QVERIFY(fillsTheRest());
        QVERIFY(line->heightForWidth(line->width()) <= line->height());
        if (round > 0) {
            QCOMPARE(rig.window->height(), grown);
        }
        grown = rig.window->height();
        rig.window->view().clearNotice();
        QCOMPARE(rig.window->size(), least);
        QVERIFY(fillsTheRest());
    }
}

namespace {

// The settle time's item as the user finds it: beside About in the window's
// menu. (On Windows it is in the system menu, which no test here opens.)
void chooseSettleItem(CMorvaneDlg& window) {
    for (QAction* action : window.actions()) {
        if (action->text() == QString::fromUtf8(kSettleMenuText)) {
            action->trigger();
            return;
        }
    }
#ifdef _WIN32
    window.chooseSettleTime();
#else
    QFAIL("no settle time item beside About");
#endif
}

}  // namespace

// Each start is the program's own (CMorvaneApp::run), over the settings the
// test program has put in a folder of its own (main).
void WindowTest::theFolderSettleTimeAndSizeAreKeptAcrossTwoStarts() {
    userSettings()->clear();
    SimulatedBoard board;
    LocalAudioFile file;
    TempDir dir;
    writePlayableWave(dir, "a.wav", 48000, 20);
    const QString folder = QDir(QString::fromStdString(dir.path())).absolutePath();
    QSize sizeLeft;
    bool ran = false;

    whenModalShows<CMorvaneDlg>([&](CMorvaneDlg& window) {
        // The first start: Open File from the folder, a settle time, a size.
        QCOMPARE(window.state().settleMillis, 0u);
        whenModalShows<QFileDialog>([&](QFileDialog& files) {
            files.setDirectory(folder);
            auto* name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            name->setText(QStringLiteral("a.wav"));
            static_cast<QDialog&>(files).accept();  // its own Open button
        });
        window.controls().openFile->click();
        QCOMPARE(window.controls().path->text(),
                 QDir::toNativeSeparators(folder + QStringLiteral("/a.wav")));
        whenModalShows<QInputDialog>([](QInputDialog& box) {
            QCOMPARE(box.intValue(), 0);
            QCOMPARE(box.intMinimum(), 0);
            QCOMPARE(box.intMaximum(), 5000);
            box.setIntValue(750);
            box.accept();
        });
        chooseSettleItem(window);
        QCOMPARE(window.state().settleMillis, 750u);
        window.resize(window.size() + QSize(120, 60));
        sizeLeft = window.size();
        ran = true;
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    QCOMPARE(theApp->run(board, file), 0);
    QVERIFY(ran);

    ran = false;
    whenModalShows<CMorvaneDlg>([&](CMorvaneDlg& window) {
        // The second: all three as they were left.
        QCOMPARE(window.size(), sizeLeft);
        QCOMPARE(window.state().settleMillis, 750u);
        QString openedIn;
        whenModalShows<QFileDialog>([&](QFileDialog& files) {
            openedIn = files.directory().absolutePath();
            files.reject();
        });
        window.controls().openFile->click();
        QCOMPARE(openedIn, folder);
        ran = true;
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    QCOMPARE(theApp->run(board, file), 0);
    QVERIFY(ran);
}

// A size kept on a larger screen (a second monitor since unplugged): the
// window fits the screen it opens on, its status line and list in sight.
void WindowTest::aKeptSizeLargerThanTheScreenIsBoundedByIt() {
    userSettings()->clear();
    userSettings()->setValue(QStringLiteral("window/size"), QSize(16000, 12000));
    SimulatedBoard board;
    LocalAudioFile file;
    bool ran = false;
    whenModalShows<CMorvaneDlg>([&](CMorvaneDlg& window) {
        const QSize room = window.screen()->availableGeometry().size();
        QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(window.width())
                                .arg(window.height())
                                .arg(room.width())
                                .arg(room.height())));
        QVERIFY(window.size().width() >= window.minimumSize().width());
        ran = true;
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    QCOMPARE(theApp->run(board, file), 0);
    QVERIFY(ran);
    userSettings()->clear();
}

// SIGTERM while a message box waits for its OK (a logout, kill): the box
// goes and the window closes, as when no box is up.
void WindowTest::aSignalToEndClosesTheWindowUnderAMessageBox() {
#ifdef _WIN32
    QSKIP("no stop signals on Windows");
#else
    SimulatedBoard board;
    LocalAudioFile file;
    TempDir dir;
    const std::string notAudio = dir.file("notes.wav");
    std::ofstream(notAudio) << "not a sound\n";
    bool boxGoneBySignal = false;
    whenModalShows<QMessageBox>([&](QMessageBox& box) {
        ::raise(SIGTERM);
        boxGoneBySignal = QTest::qWaitFor([&box] { return !box.isVisible(); }, 3000);
        if (!boxGoneBySignal) {
            box.reject();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<CMorvaneDlg*>(top)) {
                    window->close();  // so the test goes on
                }
            }
        }
    });
    QCOMPARE(theApp->run(board, file, nullptr, {notAudio}), 0);
    QVERIFY(boxGoneBySignal);
#endif
}

void WindowTest::damagedSettingsAreIgnoredAndSaidOnce_data() {
    QTest::addColumn<QByteArray>("content");  // empty: a folder in the file's place
    QTest::newRow("not the settings' format") << QByteArray("[window\nsize=\x01\xff\xfe\n[[");
    QTest::newRow("a settle time out of range") << QByteArray("[window]\nsettleMillis=99999\n");
    QTest::newRow("a size that is none") << QByteArray("[window]\nsize=@Size(-5 abc)\n");
    QTest::newRow("cannot be read") << QByteArray();
}

void WindowTest::damagedSettingsAreIgnoredAndSaidOnce() {
    QFETCH(QByteArray, content);
    const QString where = userSettings()->fileName();
    QFile::remove(where);
    QDir().rmdir(where);
    QDir().mkpath(QFileInfo(where).absolutePath());
    if (content.isEmpty()) {
        QVERIFY(QDir().mkdir(where));
    } else {
        QFile damaged(where);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
    }

    SimulatedBoard board;
    LocalAudioFile file;
    TempDir dir;
    bool ran = false;
    whenModalShows<CMorvaneDlg>([&](CMorvaneDlg& window) {
        // The defaults, in a window that works.
        QCOMPARE(window.state().settleMillis, 0u);
        QCOMPARE(window.size(), window.minimumSize());
        ran = true;
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    CapturedStream err(stderr, dir.file("stderr.txt"));
    QCOMPARE(theApp->run(board, file), 0);
    const QString said = QString::fromStdString(err.restore());
    QVERIFY(ran);
    const QString line = QStringLiteral(
                             "the settings in %1 are damaged or cannot be read; "
                             "starting with the defaults\n")
                             .arg(where);
    QVERIFY2(said.count(line) == 1, qPrintable(said));
    QDir().rmdir(where);
    QFile::remove(where);
}

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    // The program's settings, in a folder of this test program's own.
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    // Open File's dialog is the platform's own, which no test can answer
    // (Windows' under Wine); Qt's, which the same call brings up without it,
    // shows what the dialog is asked for.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    CMorvaneApp app(argc, argv);
    theApp = &app;
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
