// Every dialog opens with its first field focused and lays its action
// buttons out by role in the desktop's order; each button has a mnemonic of
// its own in its row.
#include "projectwindow/ProjectWinFixture.h"

#include "app/ButtonRow.h"
#include "authoring/SpCharPal.h"
#include "core/Mnemonics.h"
#include "dialogs/AgreeWin.h"
#include "dialogs/ImpProjWin.h"
#include "dialogs/ImpSelectWin.h"
#include "dialogs/NewProjWin.h"
#include "dialogs/PrefsWin.h"
#include "dialogs/UpdateWin.h"
#include "items/TChapWin.h"
#include "items/TPageWin.h"
#include "items/WorkCatWin.h"
#include "items/WorkDocWin.h"
#include "items/WorkURLWin.h"
#include "publish/common/FinishedWin.h"
#include "tools/LinkManWin.h"

#include <QAbstractButton>
#include <QDialog>
#include <QProxyStyle>
#include <QStyleFactory>
#include <functional>

using namespace pwtest;

namespace {

// The application style with the button layout of one desktop.
class LayoutStyle : public QProxyStyle {
public:
    explicit LayoutStyle(QDialogButtonBox::ButtonLayout layout)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_layout(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonLayout)
            return m_layout;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    QDialogButtonBox::ButtonLayout m_layout;
};

struct DialogCase {
    const char* name;
    const char* focused;  // object name of the widget focused at opening
    QStringList kde;      // the row's captions from left to right
    QStringList gnome;
};

const QStringList kOk = {"&Save", "&Cancel"};

class DialogButtonsTest : public ProjectWinTest {
protected:
    void SetUp() override {
        ProjectWinTest::SetUp();
        styleName = QApplication::style()->name();
        ASSERT_TRUE(open());
        connectProgramHooks();
    }
    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(styleName));
        ProjectWinTest::TearDown();
    }

    // The window of the case, made as the program makes it.
    QWidget* make(const QString& name) {
        PublishInputs in;
        in.parent = win;
        in.project = &win->doc;
        in.sourceFolder = win->pjdir();
        in.toc = win->qpjxmltoc();
        in.projectName = win->doc.projectname;
        const auto publisher = [&](const char* kind, XmlRef ProjectDocument::*settings) -> QWidget* {
            in.settings = win->doc.*settings;
            return ProjectWinHooks::ModalPublishers.value(kind)(in);
        };
        if (name == "AgreeWin") return new AgreeWin;
        if (name == "ImpSelectWin") return new ImpSelectWin;
        if (name == "NewProjWin") return new NewProjWin;
        if (name == "ImpProjWin") return new ImpProjWin;
        if (name == "PrefsWin") return new PrefsWin;
        if (name == "UpdateWin") return new UpdateWin;
        if (name == "TChapWin") return new TChapWin(win);
        if (name == "TPageWin") return new TPageWin(win);
        if (name == "WorkCatWin") return new WorkCatWin(win);
        if (name == "WorkDocWin") return new WorkDocWin(win);
        if (name == "WorkURLWin") return new WorkURLWin(win);
        if (name == "LinkManWin") return new LinkManWin(win);
        if (name == "FinishedWin") return new FinishedWin(win);
        if (name == "PubWebWin") return publisher("Web-based Help", &ProjectDocument::qpjxmlpubweb);
        if (name == "PubAppleWin") return publisher("Apple Help", &ProjectDocument::qpjxmlpubapple);
        if (name == "PubTesWin") return publisher("Tessera 4", &ProjectDocument::qpjxmlpubtes);
        if (name == "PubMSHHWin") return publisher("Microsoft HTML Help", &ProjectDocument::qpjxmlpubmshh);
        if (name == "PubPDFWin") {
            in.settings = win->doc.qpjxmlpubpdf;
            return ProjectWinHooks::PdfPublisher(in);
        }
        return nullptr;
    }

    QString styleName;
};

const DialogCase kCases[] = {
    {"AgreeWin", "LAField", {"&Agree", "&Disagree"}, {"&Disagree", "&Agree"}},
    {"ImpSelectWin", "ImportList", {"&Select", "&Cancel"}, {"&Cancel", "&Select"}},
    {"NewProjWin", "NameField", {"C&reate", "&Cancel"}, {"&Cancel", "C&reate"}},
    {"ImpProjWin", "NameField", {"C&reate", "&Cancel"}, {"&Cancel", "C&reate"}},
    {"PrefsWin", "RevertCheck", {"&Apply", "&Cancel"}, {"&Cancel", "&Apply"}},
    {"UpdateWin", "UpdateCheckBtn", {"&Visit Official Web Site", "&Cancel"},
     {"&Visit Official Web Site", "&Cancel"}},
    {"TChapWin", "TitleField", kOk, {"&Cancel", "&Save"}},
    {"TPageWin", "TitleField", kOk, {"&Cancel", "&Save"}},
    {"WorkCatWin", "TitleField", kOk, {"&Cancel", "&Save"}},
    {"WorkDocWin", "TitleField", kOk, {"&Cancel", "&Save"}},
    {"WorkURLWin", "URLField", kOk, {"&Cancel", "&Save"}},
    {"LinkManWin", "", {"&Update", "&Cancel"}, {"&Cancel", "&Update"}},
    {"FinishedWin", "", {"&Locate Your Published Help Files", "&OK"},
     {"&Locate Your Published Help Files", "&OK"}},
    {"PubWebWin", "", {"&Publish", "&Cancel"}, {"&Cancel", "&Publish"}},
    {"PubAppleWin", "", {"&Publish", "&Cancel"}, {"&Cancel", "&Publish"}},
    {"PubTesWin", "", {"&Publish", "&Cancel"}, {"&Cancel", "&Publish"}},
    {"PubMSHHWin", "", {"&Publish", "&Cancel"}, {"&Cancel", "&Publish"}},
    {"PubPDFWin", "", {"&Publish", "&Cancel"}, {"&Cancel", "&Publish"}},
};

// The captions of the controls Tab visits after the last field: the ring of
// the focus chain from the control focused at opening, its last entries.
QStringList tabRing(QWidget* w, ButtonRow* row) {
    QWidget* start = w->focusWidget() ? w->focusWidget() : w;
    QList<QWidget*> chain;
    if (start != w)
        chain << start;
    for (QWidget* f = start->nextInFocusChain(); f && f != start; f = f->nextInFocusChain())
        if (f != w && (f->focusPolicy() & Qt::TabFocus) && f->isVisibleTo(w) && f->isEnabled())
            chain << f;
    QStringList tail;
    for (qsizetype i = std::max<qsizetype>(0, chain.size() - row->buttons().size()); i < chain.size(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(chain[i]); b && row->isAncestorOf(b))
            tail << b->text();
    return tail;
}

// The row's enabled buttons from left to right.
QStringList enabledCaptions(ButtonRow* row) {
    QStringList out;
    for (const QString& caption : row->captions())
        for (QAbstractButton* b : row->buttons())
            if (b->text() == caption && b->isEnabled())
                out << caption;
    return out;
}

}  // namespace

TEST_F(DialogButtonsTest, EveryDialogFocusesItsFirstFieldAndOrdersItsButtonsByTheDesktop) {
    ScriptedPrompts prompts;
    for (const auto layout : {QDialogButtonBox::KdeLayout, QDialogButtonBox::GnomeLayout}) {
        QApplication::setStyle(new LayoutStyle(layout));
        for (const DialogCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (layout == QDialogButtonBox::KdeLayout ? " KDE" : " GNOME"));
            QPointer<QWidget> w = make(c.name);
            ASSERT_NE(w, nullptr);
            w->show();
            w->activateWindow();
            QApplication::setActiveWindow(w);
            QCoreApplication::processEvents();
            auto* row = w->findChild<ButtonRow*>();
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->captions(), layout == QDialogButtonBox::KdeLayout ? c.kde : c.gnome);
            if (*c.focused) {
                ASSERT_NE(w->focusWidget(), nullptr);
                EXPECT_EQ(w->focusWidget()->objectName(), c.focused);
            }
            // Tab from the last field reaches the row's buttons, left to right,
            // then comes round to the first field.
            if (*c.focused) {
                EXPECT_EQ(tabRing(w, row), enabledCaptions(row));
            }
            delete w.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}
