// A dialog destroyed while it is shown is hidden by QWidget's destructor,
// after the dialog's own members are gone. Hiding still reaches the
// children's signals (a field that loses the keyboard commits an input
// method's pending text, a check box or a list may change), and those reach
// the dialog's slots on a half-destroyed object. Each dialog's destructor
// calls this first: the dialog is hidden while it is whole, and its
// children's signals reach it no more.
#pragma once

#include <QObject>
#include <QWidget>

namespace kalmo {

inline void LetGoOfChildren(QWidget& dialog) {
    dialog.hide();
    for (QObject* child : dialog.findChildren<QObject*>()) child->disconnect(&dialog);
}

}  // namespace kalmo
