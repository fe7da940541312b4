#pragma once

#include <QObject>
#include <functional>

class QEvent;
class QProgressBar;

namespace morvane {

// Clicks and drags on a progress bar as seeks: where the mouse is, as the
// fraction of the bar's width from its left (0 to 1), goes to `seek` when a
// button is pressed on the bar and as the mouse moves with it held.
class SeekBar final : public QObject {
  public:
    SeekBar(QProgressBar& bar, std::function<void(double)> seek);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QProgressBar& bar_;
    std::function<void(double)> seek_;
};

}  // namespace morvane
