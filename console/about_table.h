// The About tab's tables of two columns in the console's look: what the user
// presses or touches (navy) and what it does (grey), one row each; the
// keyboard's shortcuts and the gamepad's mapping.
#pragma once

#include <QString>
#include <utility>
#include <vector>

class QGridLayout;
class QWidget;

namespace quarvel {

// Lays the rows out in `table` (which has no layout yet), the texts plain;
// `wrap`: long texts wrap at their words. The grid, for rows a caller adds
// after them.
QGridLayout* fillAboutTable(QWidget* table, const std::vector<std::pair<QString, QString>>& rows, bool wrap);

}  // namespace quarvel
