// The parent widget of a toolkit control made with an owner: the given
// parent, else the owner when that is a widget (a control made by a form
// sits on that form).
#pragma once

#include <QWidget>

#include "platform/qt/component.h"

inline QWidget* ControlParent(QWidget* Parent, platform::qt::TComponent* Owner) {
  return Parent != nullptr ? Parent : dynamic_cast<QWidget*>(Owner);
}
