// SPDX-License-Identifier: GPL-3.0-or-later
// Base.h and the Qt Gui headers of the painting and image code.
#include "Base.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
