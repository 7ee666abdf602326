/*
 * Looks up the widgets of a built form by object name or type and registers them with one
 * FormAnchors, so the form must be set up before the call; without the notebook nothing is
 * anchored, the About page included.
 */
#include "ui/main_window_anchors.h"

#include <QMainWindow>
#include <QTabWidget>

#include "ui/form_anchors.h"
#include "ui/list_box.h"

void AnchorMainWindow(QMainWindow* window)
{
    auto* anchors = new FormAnchors(window);
    const Anchors all = Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom;
    auto* notebook = window->findChild<QTabWidget*>(QStringLiteral("TabbedNotebook1"));
    if (!notebook) return;
    anchors->Add(notebook, all);
    for (int k = 0; k < notebook->count(); ++k) {
        QWidget* page = notebook->widget(k);
        const auto lists = page->findChildren<ListBox*>(Qt::FindDirectChildrenOnly);
        for (ListBox* list : lists) anchors->Add(list, all);
        // Only a single list gives an edge to measure by.
        if (lists.size() != 1) continue;
        // What stands to the right of a page's list moves with the right edge.
        const int listRight = lists.front()->geometry().right();
        // A list at x 10 and 200 wide has right() 209, so a widget starting at 210 counts as
        // beside it, and the list itself is not added twice.
        for (QWidget* widget : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (widget->geometry().left() > listRight) anchors->Add(widget, Anchor::Right);
    }
    // The About page's lines span the page, centred.
    if (QWidget* about = window->findChild<QWidget*>(QStringLiteral("AboutPage")))
        for (QWidget* line : about->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            anchors->Add(line, Anchor::Left | Anchor::Right);
}
