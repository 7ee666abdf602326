#include "ui/choreography_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QListWidgetItem>
#include <QShortcut>

#include "base/vkp_error.h"
#include "document/choreography_grid.h"
#include "ui/form_fonts.h"
#include "ui_choreography_window.h"

namespace {

constexpr int kItemHeight = 13;
// Character width of the grid's face: 99 characters fill the list.
constexpr int kGridCellWidth = 7;

}  // namespace

TForm2::TForm2(vkp::DocumentState& doc, QWidget* mainWindow, QWidget* parent)
    // A dialog of the main window: the window manager keeps it above the main
    // window and offers no minimise or maximise button for it.
    : QWidget(parent ? parent : mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::Form2>()),
      doc_(doc),
      mainWindow_(mainWindow)
{
    ui_->setupUi(this);
    setFont(vkp::SansFont(11));
    ui_->ListBox1->setFont(vkp::ColumnFont(11, kGridCellWidth));
    move(10, 137);
    setFixedSize(size());
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    // Escape leaves the viewer as OK does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TForm2::Button1Click);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
}

TForm2::~TForm2() = default;

void TForm2::ShowChoreography(int r)
{
    std::vector<std::string> rows;
    try {
        rows = vkp::ChoreographyGrid(doc_, r);
    } catch (const vkp::VkpError&) {
        return;  // no such record: the list offers none to show
    }

    ui_->ListBox1->clear();
    const QFontMetrics metrics(ui_->ListBox1->font());
    for (const std::string& row : rows) {
        // Rows are shown whole, however long; the list scrolls sideways.
        const QString text = QString::fromStdString(row);
        auto* item = new QListWidgetItem(text, ui_->ListBox1);
        item->setSizeHint(QSize(metrics.horizontalAdvance(text) + 4, kItemHeight));
    }

    if (mainWindow_) mainWindow_->setEnabled(false);
    setEnabled(true);  // in case the main window is this window's parent
    show();
    ui_->Button1->setFocus();  // first in the tab order
    activateWindow();
}

void TForm2::Button1Click()
{
    if (mainWindow_) mainWindow_->setEnabled(true);
    hide();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    if (isVisible()) Button1Click();
    event->accept();
}
