// The console's device report and firmware upgrade: the paths the user chose,
// the name of the camera last upgraded, the file chooser's test seam and the
// console's status sink.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quarvel {

// The files of the last choice, by kind: package (".pkg"), firmware image
// (".img"), configuration archive (".gz"); empty when none was chosen. Main
// thread only: a running upgrade works on its own copy.
extern QString g_strPkgFile;
extern QString g_strMtdFile;
extern QString g_strCfgFile;

// The name of the camera whose firmware was last written successfully; empty
// until then, never cleared. Written on the main thread only (the worker
// queues the write there), before the camera resets, so that camera selection
// sees it when the camera comes back under that name.
extern QString g_strUpgradeDev;

// Test seam of the file chooser: while set, Confirm_Upgrade_File takes its
// answer (the chosen paths; nullopt for a cancelled dialog) instead of
// showing the dialog. Returns the previous seam; null restores the dialog.
using UpgradeFileSeam = std::function<std::optional<QStringList>()>;
UpgradeFileSeam setUpgradeFileSeam(UpgradeFileSeam seam);

// Makes the console's sink the target of every maintenance message line: it
// shows the line in the information view of the console in g_pConsole.
void installConsoleStatusSink();

// What the information view shows for a maintenance message line: the last
// flash line of an image (100%) reads 99.0%, since the camera still has to
// reset; any other line as it is.
QString statusText(const QString& line);

}  // namespace quarvel
