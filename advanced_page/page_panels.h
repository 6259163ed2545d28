// The page's file panels (the profiles it saves and loads): one file to save
// or to open, of one type. The answer comes from a replaceable handler, as
// the page's alerts do: the console routes the page to its own panels (which
// remember their folder), tests answer at once. The default is a plain Qt
// file dialog.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace quarvel {

struct PageFilePanel {
    enum class Mode { Save, Open };
    Mode mode = Mode::Open;
    QString title;
    QString proposedName;  // without extension (save only)
    QString fileType;      // the extension offered, e.g. "json"
};

// The chosen path, or none for Cancel.
using PagePanelHandler = std::function<std::optional<QString>(QWidget* parent, const PageFilePanel& panel)>;
void setPagePanelHandler(PagePanelHandler handler);  // null restores the dialog
std::optional<QString> pageFilePanel(QWidget* parent, const PageFilePanel& panel);

}  // namespace quarvel
