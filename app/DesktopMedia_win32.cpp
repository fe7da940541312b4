#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <iterator>

#include "app/DesktopMedia.h"
#include "app/MediaKeys.h"
#include "app/MorvaneDlg.h"
#include "app/WindowMediaControls.h"

namespace morvane {

namespace {

static_assert(codesOf(MediaKey::PlayPause).virtualKey == VK_MEDIA_PLAY_PAUSE &&
                  codesOf(MediaKey::Stop).virtualKey == VK_MEDIA_STOP &&
                  codesOf(MediaKey::Next).virtualKey == VK_MEDIA_NEXT_TRACK &&
                  codesOf(MediaKey::Previous).virtualKey == VK_MEDIA_PREV_TRACK,
              "MediaKeys.h's virtual keys");
static_assert(codesOf(MediaKey::PlayPause).appCommand == APPCOMMAND_MEDIA_PLAY_PAUSE &&
                  codesOf(MediaKey::Stop).appCommand == APPCOMMAND_MEDIA_STOP &&
                  codesOf(MediaKey::Next).appCommand == APPCOMMAND_MEDIA_NEXTTRACK &&
                  codesOf(MediaKey::Previous).appCommand == APPCOMMAND_MEDIA_PREVIOUSTRACK,
              "MediaKeys.h's commands");

// The media keys as system-wide hot keys of the window. Windows sends a
// WM_APPCOMMAND for a media key only to the window with the keyboard focus
// (and its parents), so a player in the background would never hear them; a
// hot key comes to the window that registered it whatever has the focus,
// with nothing more than a message to answer: no hook in every keystroke,
// no thread of its own. A key another program holds already as a hot key
// stays that program's; while the window has the focus it still gets that
// key's WM_APPCOMMAND, which is answered the same way.
class MediaKeyFilter final : public QObject, public QAbstractNativeEventFilter {
  public:
    MediaKeyFilter(CMorvaneDlg& window, MediaControls& controls)
        : QObject(&window), window_(reinterpret_cast<HWND>(window.winId())), controls_(controls) {
        for (int i = 0; i < kKeys; ++i) {
            registered_[i] = RegisterHotKey(window_, kFirstId + i, MOD_NOREPEAT,
                                            kMediaKeyCodes[i].virtualKey) != 0;
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~MediaKeyFilter() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (int i = 0; i < kKeys; ++i) {
            if (registered_[i]) {
                UnregisterHotKey(window_, kFirstId + i);
            }
        }
    }

    bool nativeEventFilter(const QByteArray& /*eventType*/, void* message,
                           qintptr* result) override {
        const MSG& msg = *static_cast<const MSG*>(message);
        if (msg.hwnd != window_) {
            return false;
        }
        if (msg.message == WM_HOTKEY && msg.wParam >= WPARAM(kFirstId) &&
            msg.wParam < WPARAM(kFirstId + kKeys)) {
            if (const auto key = mediaKeyOfVirtualKey(HIWORD(msg.lParam))) {
                pressMediaKey(*key, controls_);
            }
            answer(result, 0);
            return true;
        }
        if (msg.message == WM_APPCOMMAND) {
            if (const auto key = mediaKeyOfAppCommand(GET_APPCOMMAND_LPARAM(msg.lParam))) {
                pressMediaKey(*key, controls_);
                answer(result, TRUE);
                return true;
            }
        }
        return false;
    }

  private:
    // A posted message, which the hot key's is, comes from the event
    // dispatcher with no result to set.
    static void answer(qintptr* result, qintptr value) {
        if (result != nullptr) {
            *result = value;
        }
    }

    static constexpr int kKeys = int(std::size(kMediaKeyCodes));
    static constexpr int kFirstId = 0x4D56;  // the window's own hot key ids
    HWND window_;
    MediaControls& controls_;
    bool registered_[kKeys] = {};
};

}  // namespace

WindowMediaControls& attachDesktopMedia(CMorvaneDlg& window) {
    auto* controls = new WindowMediaControls(window);
    new MediaKeyFilter(window, *controls);
    return *controls;
}

}  // namespace morvane
