// SPDX-License-Identifier: GPL-3.0-or-later
// Gui.h and the Qt Widgets headers every window includes.
#include "Gui.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
