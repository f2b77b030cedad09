// The About box: the program's icon, its name and version, one more line, and
// an OK button. It has no behaviour of its own.
#pragma once

#include <QDialog>

namespace kalmo {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;
};

}  // namespace kalmo
