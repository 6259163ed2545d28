// The console's file panels: the save panel of stills, recordings and
// profiles, and the open panel of profiles. Each opens in the folder last
// used for its kind of file and remembers the folder of the file chosen
// (console_settings.h). Each has a test seam that answers instead of the
// panel; the advanced page's panels come here too (routePagePanelsToConsole).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "console/console_settings.h"

class QWidget;

namespace quarvel {

// A save panel: its title, message, proposed name (without extension) and the
// file types offered, the first being the default extension; other types are
// allowed too. `folder` is the kind of file whose folder it starts in.
struct SavePanelRequest {
    QString title;
    QString message;
    QString proposedName;
    QStringList fileTypes;
    settings::Panel folder = settings::Panel::Save;
};
// Shows the panel on the console's window; the chosen path, or none for
// Cancel.
std::optional<QString> runSavePanel(QWidget* parent, const SavePanelRequest& request);

// An open panel for one existing file of the types offered (all files are
// allowed too).
struct OpenPanelRequest {
    QString title;
    QStringList fileTypes;
    settings::Panel folder = settings::Panel::Open;
};
std::optional<QString> runOpenPanel(QWidget* parent, const OpenPanelRequest& request);

// Test seams: while set, the panel returns the seam's answer instead of
// showing itself. Each returns the previous seam; null restores the panel.
using SavePanelSeam = std::function<std::optional<QString>(const SavePanelRequest&)>;
SavePanelSeam setSavePanelSeam(SavePanelSeam seam);
using OpenPanelSeam = std::function<std::optional<QString>(const OpenPanelRequest&)>;
OpenPanelSeam setOpenPanelSeam(OpenPanelSeam seam);

// Sends the advanced page's file panels (its profiles) through the panels
// above, so that the console has one place, and one seam, for each.
void routePagePanelsToConsole();

}  // namespace quarvel
