// The editor as start-up builds it (main window, choreography viewer, frame
// editor), on a copy of the demo file in a folder of its own, its files read
// and written through the I/O given; with the lookups the window tests share.
#pragma once

#include <QAction>
#include <QString>
#include <QtTest>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/test_support.h"
#include "document/archive_index.h"
#include "document/document_state.h"
#include "document/io_ops.h"
#include "scripted_dialogs.h"
#include "ui/cell_pictures.h"
#include "ui/choreography_window.h"
#include "ui/edit_session.h"
#include "ui/frame_window.h"
#include "ui/list_box.h"
#include "ui/main_window.h"

struct EditorWindows {
    vkp::test::TempDir dir;
    std::filesystem::path demo = dir / "demo.vkp";
    vkp::DocumentState doc;
    ScriptedDialogs dialogs;
    EditSession session{doc};
    CellPictures pictures{doc};
    TForm1 form1{doc, dialogs, session, pictures};
    TForm2 form2{doc, &form1};
    TFrameWindow frameWindow{doc, dialogs, session, pictures, &form1};

    explicit EditorWindows(vkp::IoOps& io = vkp::DefaultIo()) : doc(io)
    {
        std::filesystem::copy_file(VKP_SOURCE_DIR "/examples/demo.vkp", demo);
        form1.SetSecondaryWindows(&form2, &frameWindow);
        form1.show();
        form1.activateWindow();
    }

    // The child of `in` with that object name; the test stops when there is none.
    template <typename T>
    static T* FindIn(const QObject* in, const char* name)
    {
        T* child = in->findChild<T*>(QString::fromLatin1(name));
        if (!child) qFatal("no %s", name);
        return child;
    }
    template <typename T>
    T* Find(const char* name) const
    {
        return FindIn<T>(&form1, name);
    }
    QAction* Action(const char* name) const { return Find<QAction>(name); }
    ListBox* List(const char* name) const { return Find<ListBox>(name); }
    ListBox* Cells() const { return List("ListBox1"); }
    ListBox* Frames() const { return List("ListBox2"); }
    ListBox* Choreography() const { return List("ListBox3"); }
    std::vector<std::uint8_t> Bytes() const { return vkp::test::ReadFile(demo); }
    vkp::ArchiveIndex Index() const { return vkp::ParseIndex(Bytes()); }

    // A click on a row of a list, as the mouse gives it.
    static void ClickRow(ListBox* list, int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->RowRect(row).center());
    }
    // File > Open, the open dialog answered with path.
    void Open(const std::filesystem::path& path)
    {
        dialogs.openAnswers.push_back(QString::fromStdString(path.string()));
        Action("Open1")->trigger();
    }
};
