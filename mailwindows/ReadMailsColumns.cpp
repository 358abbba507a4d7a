// SPDX-License-Identifier: GPL-3.0-or-later
// The read-mails window's grid columns: the short ones sized to their contents within a share of the row.
#include "ReadMailsWindow.h"

#include <QHeaderView>
#include <algorithm>
#include <array>

namespace mailwindows {

void TForm4::FitColumns() {
    // Account, From, Date, Size: together at most three quarters of the row.
    static constexpr std::array<double, 4> kShare{0.16, 0.24, 0.20, 0.14};
    QHeaderView* header = StringGrid1->horizontalHeader();
    const int room = StringGrid1->viewport()->width();
    // Public as a view's, protected as a table's.
    const QAbstractItemView* view = StringGrid1;
    for (int column = 0; column < int(kShare.size()); ++column) {
        const int wanted = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        header->resizeSection(column, std::min(wanted, int(room * kShare[std::size_t(column)])));
    }
}

void TForm4::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitColumns();
}

} // namespace mailwindows
