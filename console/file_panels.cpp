/*
 * Shows the save and open dialogs and returns the chosen path, or nothing when the user cancels.
 * Both run functions ask their seam first, then set the dialog up with preparePanel() and hand it
 * to chosenFile(), which runs it and remembers the folder. The advanced page's requests enter
 * through a handler that calls the same two functions. The seams are shared state without a lock,
 * so they should be set on the thread that runs the panels.
 */
#include "console/file_panels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>
#include <utility>

#include "advanced_page/page_panels.h"

namespace quarvel {

namespace {

SavePanelSeam& savePanelSeam() {
    static SavePanelSeam seam;
    return seam;
}

OpenPanelSeam& openPanelSeam() {
    static OpenPanelSeam seam;
    return seam;
}

// For "jpg" the list is "jpg (*.jpg)" and then the entry for all files, so the caller's first type
// stays on top.
QStringList nameFilters(const QStringList& types) {
    QStringList filters;
    for (const QString& type : types) filters << QStringLiteral("%1 (*.%1)").arg(type);
    filters << QCoreApplication::translate("quarvel::FilePanels", "All files (*)");
    return filters;
}

// Where a panel opens before any folder was used for its kind: the user's
// pictures for a still, videos for a recording, else the home folder; never
// the folder the console happened to be started in.
QString firstFolder(const QStringList& types) {
    // Only the first type decides, in any letter case: "MP4" leads to the videos, while a type not
    // listed below leads to the home folder.
    const QString type = types.isEmpty() ? QString() : types.first().toLower();
    QStandardPaths::StandardLocation where = QStandardPaths::HomeLocation;
    if (type == QLatin1String("mp4") || type == QLatin1String("mkv")) where = QStandardPaths::MoviesLocation;
    if (type == QLatin1String("jpg") || type == QLatin1String("png") || type == QLatin1String("tiff"))
        where = QStandardPaths::PicturesLocation;
    const QString folder = QStandardPaths::writableLocation(where);
    // The system may give no path, or name a folder that was never created.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// The panel on the console's window, in the folder last used for its kind.
void preparePanel(QFileDialog& dialog, const QString& title, const QStringList& types, settings::Panel folder) {
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setNameFilters(nameFilters(types));
    const QString last = settings::lastFolder(folder);
    dialog.setDirectory(last.isEmpty() ? firstFolder(types) : last);
}

// Blocks in the dialog's own event loop until it closes. The folder is stored only after a choice,
// so Cancel leaves the remembered one as it was.
std::optional<QString> chosenFile(QFileDialog& dialog, settings::Panel folder) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    settings::rememberFolder(folder, dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

}  // namespace

// Hands back the seam that was set before, so a test can put it back when it ends.
SavePanelSeam setSavePanelSeam(SavePanelSeam seam) { return std::exchange(savePanelSeam(), std::move(seam)); }
OpenPanelSeam setOpenPanelSeam(OpenPanelSeam seam) { return std::exchange(openPanelSeam(), std::move(seam)); }

std::optional<QString> runSavePanel(QWidget* parent, const SavePanelRequest& r) {
    // The seam answers before a dialog is built, and its answer does not change the remembered
    // folder.
    if (savePanelSeam()) return savePanelSeam()(r);
    QFileDialog dialog(parent ? parent->window() : nullptr);
    preparePanel(dialog, r.title, r.fileTypes, r.folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the message needs a place
    if (!r.fileTypes.isEmpty()) {
        dialog.setDefaultSuffix(r.fileTypes.first());
        // The name "shot" with the types "png" and "jpg" is proposed as "shot.png". The default
        // suffix serves a name typed without an extension.
        dialog.selectFile(r.proposedName + QLatin1Char('.') + r.fileTypes.first());
    } else {
        dialog.selectFile(r.proposedName);
    }
    // If the dialog's layout is not a grid the cast gives null, and the panel opens without the
    // message.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && !r.message.isEmpty()) {
        auto* message = new QLabel(r.message, &dialog);
        // Markup characters in the message are shown as they are.
        message->setTextFormat(Qt::PlainText);
        // Rows count from zero, so rowCount() is the first free row; the label spans the full
        // width below the dialog's own controls.
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return chosenFile(dialog, r.folder);
}

std::optional<QString> runOpenPanel(QWidget* parent, const OpenPanelRequest& r) {
    if (openPanelSeam()) return openPanelSeam()(r);
    QFileDialog dialog(parent ? parent->window() : nullptr);
    preparePanel(dialog, r.title, r.fileTypes, r.folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that exists can be accepted, unlike in the save panel.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog, r.folder);
}

void routePagePanelsToConsole() {
    // The handler captures nothing, so it depends on no object's lifetime. Both modes pass
    // Panel::Profile, so saving and loading share one remembered folder; the empty string is the
    // message, so no label is added.
    setPagePanelHandler([](QWidget* parent, const PageFilePanel& p) -> std::optional<QString> {
        const QStringList types{p.fileType};
        if (p.mode == PageFilePanel::Mode::Save)
            return runSavePanel(parent, {p.title, QString(), p.proposedName, types, settings::Panel::Profile});
        return runOpenPanel(parent, {p.title, types, settings::Panel::Profile});
    });
}

}  // namespace quarvel
