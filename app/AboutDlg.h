#pragma once

#include <QDialog>

namespace morvane {

// "About Morvane": the application icon, the version line and a line about the
// tool, with an OK button (control id 1). 170 x 62 dialog units, fixed size.
class CAboutDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* owner);

    // Each show centres the box's frame over its owner's.
    void setVisible(bool visible) override;
};

}  // namespace morvane
