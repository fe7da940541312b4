#pragma once

#include <QDialog>
#include <memory>

#include "app/MainControls.h"
#include "app/PlayListView.h"
#include "app/QtPlayerView.h"
#include "app/WindowSettings.h"
#include "base/StreamTimeouts.h"
#include "device/BoardWatch.h"
#include "player/ListPlayer.h"
#include "player/PlayerState.h"
#include "player/UiCallQueue.h"

namespace morvane {

// The main window: the controls at their template places, bound to the player
// state, the three buttons routed to the commands, and the About box.
class CMorvaneDlg final : public QDialog {
    Q_OBJECT
  public:
    // `usb` and `file` are the board and the audio file the commands work on;
    // both must outlive the window, and a stream's worker still running when
    // it goes (state().workerThread).
    CMorvaneDlg(UsbLayer& usb, AudioFile& file, QWidget* parent = nullptr);
    ~CMorvaneDlg() override;

    PlayerState& state() { return state_; }
    ListPlayer& playList() { return playList_; }
    // The worker's calls to this window, served from its event loop.
    UiCallQueue& calls() { return calls_; }
    QtPlayerView& view() { return view_; }
    const MainControls& controls() const { return controls_; }

    // The About box, modal, over this window.
    void showAbout();
    // The settle time's box, modal over this window (the item beside About).
    void chooseSettleTime();

    // What the window keeps from one start to the next.
    void applySettings(const WindowSettings& settings);
    WindowSettings settings() const;

    // Open File with `path` as the file chosen: a file named on the command
    // line or dropped on the window. False when refused (a stream runs).
    bool openFromOutside(const QString& path);
    // The same for several: files, folders and playlists, which make the
    // list of files to play; with `append`, they go at its end.
    bool openFromOutside(const QStringList& paths, bool append = false);
    // The same for local paths as the system's bytes (the command line's, a
    // drop's), which a name that is not UTF-8 keeps.
    bool openFromOutside(const std::vector<std::string>& paths, bool append = false);

    // Shows `watch`'s status line under the progress bar, and holds the watch
    // off the bus while a stream runs. The watch must outlive the window.
    void watchBoards(BoardWatch& watch);

  public slots:
    // Reads the controls back into the state, then closes the window.
    void accept() override;
    // Every way of closing ends here: a running stream is asked to stop and
    // given kWindowCloseWaitMs to finish with the board.
    void done(int result) override;
    // The first show centres the window on its screen's work area.
    void setVisible(bool visible) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    // What a stream's worker uses of the window, held apart from it: a
    // worker that outlives the window keeps them (see ~CMorvaneDlg).
    struct Player {
        Player(PlayerView& view, UsbLayer& usb, AudioFile& file)
            : queue(view), state(queue, usb, file) {}
        UiCallQueue queue;  // the worker's way to the window's view
        PlayerState state;
        Player* nextKept = nullptr;
    };

    void endStream();
    // Once the worker has ended: true, having said so on standard output,
    // when its file was too small to stream, which ends the program.
    bool fileWasTooSmall();
    // "File is too small." on standard output.
    static void sayFileTooSmall();
    void centreOnScreen();
    // The board watch's line, on this window's thread.
    void boardStatusChanged(const QString& text);
    void playClicked();
    // Pause, the progress bar and the keys, wired to the transport commands.
    void wireTransport();
    // The play list: the stream's reports on its rows, the path field, the
    // rows the user picks, and the checks of the files that join.
    void wirePlayList();
    // Plays the list from its entry `index`.
    void playListFrom(size_t index);
    // Open File's button: the dialog's files, folders and playlists, which
    // join the list as a drop's do.
    void openFromDialog();
    // Once a stream's worker has ended: the board watch looks again, and the
    // list goes on.
    void streamEnded();
    // Takes or refuses a drag that carries a file; false when it carries
    // none, so an edit field may take its text.
    bool handleFileDrag(QDropEvent& event);

    MainControls controls_;
    QtPlayerView view_;
    std::unique_ptr<Player> player_;
    UiCallQueue& calls_;
    PlayerState& state_;
    ListPlayer playList_;
    PlayListView list_;
    bool placed_ = false;
    bool gaveUp_ = false;  // a close has waited for the worker and given up
    BoardWatch* boardWatch_ = nullptr;
    bool boardMissed_ = false;  // the watch has said there is no board
};

}  // namespace morvane
