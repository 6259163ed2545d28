/*
 * Gets one file path from the user, through the installed handler or, without one, through a
 * window-modal Qt file dialog. The handler is a single static value read at each request, so a
 * replacement counts from the next panel on.
 */
#include "advanced_page/page_panels.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace quarvel {

namespace {

PagePanelHandler& handler() {
    static PagePanelHandler h;
    return h;
}

std::optional<QString> fileDialog(QWidget* parent, const PageFilePanel& p) {
    QFileDialog dialog(parent ? parent->window() : nullptr, p.title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setNameFilters({QStringLiteral("%1 (*.%1)").arg(p.fileType),
                           QCoreApplication::translate("quarvel::FilePanels", "All files (*)")});
    if (p.mode == PageFilePanel::Mode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(p.fileType);
        // "profile" and "json" give "profile.json"; the default suffix above covers a name the
        // user types without an extension.
        dialog.selectFile(p.proposedName + QLatin1Char('.') + p.fileType);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace

void setPagePanelHandler(PagePanelHandler h) { handler() = std::move(h); }

std::optional<QString> pageFilePanel(QWidget* parent, const PageFilePanel& panel) {
    return handler() ? handler()(parent, panel) : fileDialog(parent, panel);
}

}  // namespace quarvel
