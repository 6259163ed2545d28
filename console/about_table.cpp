/*
 * Builds a two-column grid of labels from pairs of texts, one row per pair, and returns the grid
 * so that the caller can go on filling it.
 */
#include "console/about_table.h"

#include <QGridLayout>
#include <QLabel>

#include "console/console_fonts.h"

namespace quarvel {

QGridLayout* fillAboutTable(QWidget* table, const std::vector<std::pair<QString, QString>>& rows, bool wrap) {
    // Constructed with the widget, the grid becomes its layout and is owned by it; the labels are
    // children of the same widget, so nothing here needs deleting.
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(wrap ? 4 : 2);
    int row = 0;
    for (const auto& [what, does] : rows) {
        auto* keys = new QLabel(what, table);
        auto* action = new QLabel(does, table);
        for (QLabel* l : {keys, action}) {
            // Without this QLabel guesses the format, and text that looks like markup would be
            // rendered as such.
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(wrap);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        keys->setFont(consoleFont(QStringLiteral("BrandonText-Medium"), 13));
        action->setFont(consoleFont(QStringLiteral("BrandonText-Regular"), 13));
        keys->setStyleSheet(QStringLiteral("color: rgb(15, 40, 65);"));
        action->setStyleSheet(QStringLiteral("color: rgb(90, 102, 115);"));
        grid->addWidget(keys, row, 0);
        grid->addWidget(action, row, 1);
        ++row;
    }
    // The second column takes the room; wrapped, the two share it.
    grid->setColumnStretch(0, wrap ? 1 : 0);
    grid->setColumnStretch(1, 1);
    return grid;
}

}  // namespace quarvel
