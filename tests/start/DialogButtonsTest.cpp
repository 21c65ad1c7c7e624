// Every dialog opens with its first field focused and lays its action
// buttons out by role in the desktop's order; each button has a mnemonic of
// its own in its row. Every window shows each control whole, inside the
// window and the screen, none over another, and Tab follows the window top
// to bottom; Return presses the focused button.
#include "projectwindow/ProjectWinFixture.h"

#include "app/ButtonRow.h"
#include "app/SmartColorWell.h"
#include "authoring/HTMLDefWin.h"
#include "authoring/SpCharPal.h"
#include "authoring/TemplateWin.h"
#include "codewindow/CodePlugin.h"
#include "core/Mnemonics.h"
#include "core/Prompts.h"
#include "editor/control/CEFindWin.h"
#include "dialogs/AgreeWin.h"
#include "dialogs/ImpProjWin.h"
#include "dialogs/IntroWin.h"
#include "dialogs/ImpSelectWin.h"
#include "dialogs/NewProjWin.h"
#include "dialogs/PrefsWin.h"
#include "dialogs/UpdateWin.h"
#include "items/FarsightWin.h"
#include "items/TChapWin.h"
#include "items/TPageWin.h"
#include "items/WorkCatWin.h"
#include "items/WorkDocWin.h"
#include "items/WorkURLWin.h"
#include "publish/common/FinishedWin.h"
#include "publish/common/PublisherWindow.h"
#include "tools/FRSearchWin.h"
#include "tools/LinkManWin.h"
#include "app/WindowFrame.h"
#include "viewer/PageBox.h"
#include "web/LinkWatch.h"
#include "support/LayoutStyle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QProxyStyle>
#include <QStyleFactory>
#include <functional>

using namespace pwtest;

namespace {

// One window with a button row. The captions are compared with their mnemonic marks, so a changed
// letter fails as well as a changed order. An empty focused name skips the checks of focus and Tab
// order.
struct DialogCase {
    const char* name;
    const char* focused;  // object name of the widget focused at opening
    QStringList kde;      // the row's captions from left to right
    QStringList gnome;
};

// The KDE order shared by the windows that edit an item; their GNOME order is spelled out in the
// table.
const QStringList kOk = {"&Save", "&Cancel"};

// Builds the windows by name over an open project. The tests change the application's style, which
// outlives a window, so the fixture remembers it and puts it back.
class DialogButtonsTest : public ProjectWinTest {
protected:
    void SetUp() override {
        ProjectWinTest::SetUp();
        styleName = QApplication::style()->name();
        // make() reads win and the ProjectWinHooks, so the project is opened and the hooks are
        // connected before any window is built.
        ASSERT_TRUE(open());
        connectProgramHooks();
    }
    void TearDown() override {
        // Made anew from its name, because QApplication deletes the style it had when another is
        // set.
        QApplication::setStyle(QStyleFactory::create(styleName));
        ProjectWinTest::TearDown();
    }

    // The window of the case, made as the program makes it.
    QWidget* make(const QString& name) {
        // Filled for every name, though only the publisher windows use it; their settings are
        // added just before each is made. The caller owns the window returned and deletes it.
        PublishInputs in;
        in.parent = win;
        in.project = &win->doc;
        in.sourceFolder = win->pjdir();
        in.toc = win->qpjxmltoc();
        in.projectName = win->doc.projectname;
        // The kind looks up the function that makes the window, and the member pointer picks the
        // matching settings from the project document.
        const auto publisher = [&](const char* kind, XmlRef ProjectDocument::*settings) -> QWidget* {
            in.settings = win->doc.*settings;
            return ProjectWinHooks::ModalPublishers.value(kind)(in);
        };
        if (name == "AgreeWin") return new AgreeWin;
        if (name == "ImpSelectWin") return new ImpSelectWin;
        if (name == "NewProjWin") return new NewProjWin;
        if (name == "ImpProjWin") return new ImpProjWin;
        if (name == "PrefsWin") return new PrefsWin;
        // Names ending in WellFocused or GlobeFocused are the same windows with the focus moved to
        // one control, used for the screenshots. The Tab reason makes the focus frame be drawn.
        if (name == "PrefsWinWellFocused") {
            auto* prefs = new PrefsWin;
            prefs->KeyColorBtn->setFocus(Qt::TabFocusReason);
            return prefs;
        }
        if (name == "WorkDocWinGlobeFocused") {
            auto* doc = new WorkDocWin(win);
            doc->URLBtn->setFocus(Qt::TabFocusReason);
            return doc;
        }
        if (name == "WorkURLWinGlobeFocused") {
            auto* url = new WorkURLWin(win);
            url->URLBtn->setFocus(Qt::TabFocusReason);
            return url;
        }
        if (name == "UpdateWin") return new UpdateWin;
        if (name == "TChapWin") return new TChapWin(win);
        if (name == "TPageWin") return new TPageWin(win);
        if (name == "WorkCatWin") return new WorkCatWin(win);
        if (name == "WorkDocWin") return new WorkDocWin(win);
        if (name == "WorkURLWin") return new WorkURLWin(win);
        if (name == "LinkManWin") return new LinkManWin(win);
        if (name == "FinishedWin") return new FinishedWin(win);
        if (name == "FinishedWinLong") {
            auto* finished = new FinishedWin(win);
            // Both texts are far longer than usual, to show whether the window grows and wraps
            // them whole.
            finished->FinTitle->setText("Publication has ended, but parts of your Microsoft HTML Help system could "
                                        "not be published. Publication has ended, but parts could not be published.");
            finished->FinText->setText("These steps failed: copying the source files; the keyword index; the table "
                                       "of contents file tstoc.xml. The messages shown during publishing tell why. "
                                       "See the User Guide for details on how to compile and/or use your new help "
                                       "system.");
            return finished;
        }
        if (name == "FRSearchWin") {
            FRSearchWin* find = FRSearchWin::FindAndReplace(win, win->qpjxmltoc(), win->pjdir(), {}, {});
            // The screen table finds the focused control by object name, so the name is given
            // here.
            find->FindField->setObjectName("FindField");
            return find;
        }
        if (name == "HTMLDefWin") {
            // Set before the window is built, so that it finds the templates of the source tree.
            QPGlobals::templatesdir = QStringLiteral(QP_SOURCE_DIR "/resources/Page Templates");
            return new HTMLDefWin(win);
        }
        if (name == "TagPlugin") {
            auto* p = new CodePlugin(win);
            // Order matters here: the kind first, then the rows, then the resize that fits the
            // window to them, and last the focus, which needs a row to go to.
            p->winkind = 1;
            p->AddTextField(1, "Title", "title");
            p->AddFileFinder(2, "File", "src");
            p->AddColorPicker(3, "Colour", "color");
            p->AddListSelector(4, "Align", "align", "left|right");
            p->PlugResize();
            p->focusFirstRow();
            p->TextField[1]->setObjectName("TextField1");
            return p;
        }
        if (name == "BlockPlugin") {
            auto* p = new CodePlugin(win);
            p->winkind = 3;
            p->AddPlugInfo("Copyright", "Inserts a copyright line.", "Quillpath", "");
            p->AddTextBlock(1, 80, "Copyright 2026");
            p->PlugResize();
            p->focusFirstRow();
            p->BlockField[1]->setObjectName("BlockField1");
            return p;
        }
        // The only window here fetched through instance() rather than made with new. The tests
        // delete it like the others and ask for it again for the next layout.
        if (name == "CEFindWin") return CEFindWin::instance();
        if (name == "IntroWin") return new IntroWin;
        if (name == "FarsightWin") return new FarsightWin;
        if (name == "TemplateWin") {
            QPGlobals::templatesdir = QStringLiteral(QP_SOURCE_DIR "/resources/Page Templates");
            auto* templates = new TemplateWin(win);
            // The window is filled in a separate step after it is built.
            templates->Populate();
            return templates;
        }
        if (name == "AlertLong" || name == "AlertLongDetails") {
            // A publish run's list of 60 dangling links, with its details shown.
            Prompts::Alert a;
            a.icon = Prompts::Alert::Icon::Caution;
            a.message = "One or more help files could not be published.";
            QStringList items;
            // One arg call fills both markers of the text, so item 7 names chapter7/page7.html.
            for (int i = 1; i <= 60; ++i)
                items << QString("/home/author/Received Project/Source/pages/chapter%1/page%1.html is a link to "
                                 "an item that does not exist.").arg(i);
            a.explanation = "These items were left out:\n" + items.join('\n');
            // The box is only built, not run, so the test can show and measure it without being
            // blocked.
            QMessageBox* box = QtPrompts::buildAlert(a);
            if (name == "AlertLongDetails") {
                // The details button is known by its role, so its caption may change; clicking it
                // opens the details before the box is measured.
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::ActionRole)
                        b->click();
            }
            return box;
        }
        if (name.startsWith("PageBox")) {
            // A help page's own boxes: a prompt, and a confirm after others
            // in a row with words longer than the box shows.
            if (name == "PageBoxPrompt")
                return new PageBox(PageBox::Kind::Prompt, "chapter-one.html", "Your name, please:", "Jane", false);
            // Any PageBox name other than PageBoxPrompt ends up here, with 800 words to push the
            // box past the screen if it did not limit itself.
            QString words;
            for (int i = 1; i <= 800; ++i)
                words += QString("word%1 ").arg(i);
            return new PageBox(PageBox::Kind::Confirm, "chapter-one.html", words, QString(), true);
        }
        if (name == "AlertOpenAddress") {
            // A help page's link to an outside address carrying page text.
            QString words;
            // Forty words, percent-encoded, make one long address without a single blank.
            for (int i = 1; i <= 40; ++i)
                words += QString("word%1 ").arg(i);
            return QtPrompts::buildAlert(LinkWatch::openQuestion(
                QUrl("https://example.com/collect?text=" + QUrl::toPercentEncoding(words))));
        }
        if (name == "AlertSentence" || name == "AlertNoBlanks") {
            Prompts::Alert a;
            a.icon = Prompts::Alert::Icon::Caution;
            a.message = "The selected file cannot be opened.";
            // The two names test opposite cases: a sentence that can wrap at its blanks, and a
            // path with runs of 300 and 200 letters that offers none.
            a.explanation =
                name == "AlertSentence"
                    ? QString("The file is either missing, invalid or corrupt. Check to make sure the file is a "
                              "valid file type and has not been moved or deleted, that the disk holding it is "
                              "mounted and that you may read it.")
                    : "/home/author/" + QString(300, 'x') + "/" + QString(200, 'y') + ".html";
            return QtPrompts::buildAlert(a);
        }
        if (name == "PubWebWin") return publisher("Web-based Help", &ProjectDocument::qpjxmlpubweb);
        if (name == "PubAppleWin") return publisher("Apple Help", &ProjectDocument::qpjxmlpubapple);
        if (name == "PubTesWin") return publisher("Tessera 4", &ProjectDocument::qpjxmlpubtes);
        if (name == "PubMSHHWin") return publisher("Microsoft HTML Help", &ProjectDocument::qpjxmlpubmshh);
        // The PDF publisher has a hook of its own, so it does not go through the lookup by kind.
        if (name == "PubPDFWin") {
            in.settings = win->doc.qpjxmlpubpdf;
            return ProjectWinHooks::PdfPublisher(in);
        }
        // A name missing above gives null, which most tests catch with an assertion right after
        // the call.
        return nullptr;
    }

    // Name of the style in use before the test, read in SetUp and restored in TearDown.
    QString styleName;
};

// Under KDE the accepting button comes first, under GNOME it comes last. UpdateWin and FinishedWin
// read the same under both.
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
    // Without a focused widget the walk starts at the window itself, which is not a Tab stop and
    // so stays out of the chain.
    QWidget* start = w->focusWidget() ? w->focusWidget() : w;
    QList<QWidget*> chain;
    // Added here because the loop ends on coming back to it and so never adds it.
    if (start != w)
        chain << start;
    for (QWidget* f = start->nextInFocusChain(); f && f != start; f = f->nextInFocusChain())
        if (f != w && (f->focusPolicy() & Qt::TabFocus) && f->isVisibleTo(w) && f->isEnabled())
            chain << f;
    QStringList tail;
    // Takes as many entries from the end as the row has buttons: with 7 stops and 2 buttons,
    // entries 5 and 6. If one of the two is disabled, entry 5 is a field and the cast or the
    // ancestor test drops it. The lower bound of 0 covers a chain shorter than the row.
    for (qsizetype i = std::max<qsizetype>(0, chain.size() - row->buttons().size()); i < chain.size(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(chain[i]); b && row->isAncestorOf(b))
            tail << b->text();
    return tail;
}

// The row's enabled buttons from left to right.
QStringList enabledCaptions(ButtonRow* row) {
    // The order comes from captions(); buttons() is only searched for the match. Disabled buttons
    // are left out because Tab skips them, which makes the result comparable with tabRing's.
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
        // QApplication takes ownership of the style. It is set before the window is made, so that
        // the row is laid out by it from the start.
        QApplication::setStyle(new LayoutStyle(layout));
        for (const DialogCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (layout == QDialogButtonBox::KdeLayout ? " KDE" : " GNOME"));
            // A QPointer becomes null if the window deletes itself, and deleting null at the end
            // of the round does nothing.
            QPointer<QWidget> w = make(c.name);
            ASSERT_NE(w, nullptr);
            w->show();
            w->activateWindow();
            // Makes the window active at once, so that its focus widget is settled before the
            // checks.
            QApplication::setActiveWindow(w);
            QCoreApplication::processEvents();
            auto* row = w->findChild<ButtonRow*>();
            // Every window in kCases needs a ButtonRow; those with loose buttons have tests of
            // their own.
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
            // Objects given to deleteLater would otherwise wait for the event loop. Sending the
            // events here clears them before the next window opens.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

namespace {

// Adds a third layout to the two above, for running under neither desktop.
const QDialogButtonBox::ButtonLayout kLayouts[] = {QDialogButtonBox::WinLayout, QDialogButtonBox::KdeLayout,
                                                   QDialogButtonBox::GnomeLayout};

// The leading blank lets the name follow a window's name in a trace; the screenshots trim it off.
const char* layoutName(QDialogButtonBox::ButtonLayout layout) {
    return layout == QDialogButtonBox::KdeLayout ? " KDE" : layout == QDialogButtonBox::GnomeLayout ? " GNOME"
                                                                                                     : " no desktop";
}

// Like DialogCase but without captions, so windows without a button row fit too. The focused name
// is required here.
struct ScreenCase {
    const char* name;
    const char* focused;  // object name of the widget focused at opening
};

// Where the focused control has no object name, its caption without the mnemonic mark stands here,
// as captionOrName returns it. Each window name must be one that make() knows.
const ScreenCase kScreenCases[] = {
    {"AgreeWin", "LAField"},        {"ImpSelectWin", "ImportList"},   {"NewProjWin", "NameField"},
    {"ImpProjWin", "NameField"},    {"PrefsWin", "RevertCheck"},      {"UpdateWin", "UpdateCheckBtn"},
    {"TChapWin", "TitleField"},     {"TPageWin", "TitleField"},       {"WorkCatWin", "TitleField"},
    {"WorkDocWin", "TitleField"},   {"WorkURLWin", "URLField"},       {"LinkManWin", "Update"},
    {"FinishedWin", "OK"},          {"FinishedWinLong", "OK"},    {"PubWebWin", "LogoTextField"},
    {"PubAppleWin", "LogoTextField"}, {"PubTesWin", "AutosetMenu"}, {"PubMSHHWin", "TabLangCField"},
    {"PubPDFWin", "DocumentTitleField"}, {"FRSearchWin", "FindField"}, {"HTMLDefWin", "TitleField"},
    {"TagPlugin", "TextField1"},    {"BlockPlugin", "BlockField1"},
    {"CEFindWin", "txtToFind"},     {"IntroWin", "ProjNewBtn"},       {"TemplateWin", "PTList"},
    {"AlertLong", "OK"},            {"AlertLongDetails", "OK"},
    {"AlertSentence", "OK"},        {"AlertNoBlanks", "OK"},          {"AlertOpenAddress", "Cancel"},
    {"PageBoxPrompt", "PageBoxField"}, {"PageBoxConfirmLong", "OK"},
};

// Maps to the window's own coordinates, so that controls in different groups can be compared. The
// window must be an ancestor of w, or w itself.
QRect placeIn(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// A part of a compound control (a combo box's editor, a list's viewport).
bool isInner(const QWidget* w, const QWidget* window) {
    // The walk stops below the window, so a window that is itself such a control does not turn its
    // contents into inner parts.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// The controls the user sees: fields, buttons, labels that show something.
QList<QWidget*> visibleControls(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Comparing window() leaves out controls of dialogs and popups that are children of this
        // window but stand on their own.
        if (!w->isVisibleTo(window) || w->window() != window || isInner(w, window) || qobject_cast<QMenuBar*>(w))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label with neither text nor picture shows nothing, so it may lie under another
            // control without harm.
            if (label->text().isEmpty() && label->pixmap().isNull())
                continue;
        } else if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
                   !qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractSpinBox*>(w) &&
                   !qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QProgressBar*>(w) &&
                   !qobject_cast<QGroupBox*>(w)) {
            continue;
        }
        out << w;
    }
    return out;
}

// Names a control in failure messages: object name or else class name, its caption or the first 20
// letters of its label, then position and size.
QString describe(const QWidget* w, const QWidget* window) {
    const QRect r = placeIn(w, window);
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        name += " \"" + b->text() + "\"";
    else if (auto* l = qobject_cast<const QLabel*>(w))
        name += " \"" + l->text().left(20) + "\"";
    return name + QString(" (%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The group the control stands in (its outermost group box), else the
// control itself.
QRect blockOf(QWidget* w, QWidget* window) {
    QWidget* block = w;
    // The loop goes on after a match, so the last group box found, the outermost, wins over nested
    // ones.
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QGroupBox*>(p))
            block = p;
    return placeIn(block, window);
}

// Only a push button standing directly in a button box counts; loose buttons elsewhere in a window
// do not.
bool isActionButton(QWidget* w) {
    auto* b = qobject_cast<QPushButton*>(w);
    return b && qobject_cast<QDialogButtonBox*>(b->parentWidget());
}

// The Tab stops round the ring, from the first control after the action
// buttons.
QList<QWidget*> tabStops(QWidget* window) {
    // The ring is walked from the focused control, which need not be the first one in the window,
    // and turned afterwards.
    QWidget* start = window->focusWidget();
    QList<QWidget*> out;
    if (!start)
        return out;
    out << start;
    // A control with a focus proxy is skipped because the focus goes to the proxy, which is in the
    // chain itself.
    for (QWidget* f = start->nextInFocusChain(); f && f != start; f = f->nextInFocusChain())
        if (f != window && f->window() == window && (f->focusPolicy() & Qt::TabFocus) && f->isVisibleTo(window) &&
            f->isEnabled() && !f->focusProxy() && !isInner(f, window))
            out << f;
    // Finds the first stop after the run of action buttons and makes it the start: B, C, OK,
    // Cancel, A becomes A, B, C, OK, Cancel, with first at 4. If there are no action buttons, or
    // they already come last, first reaches the end and the order stays.
    qsizetype first = 0;
    while (first < out.size() && !isActionButton(out[first]))
        ++first;
    while (first < out.size() && isActionButton(out[first]))
        ++first;
    if (first < out.size())
        std::rotate(out.begin(), out.begin() + first, out.end());
    return out;
}

bool isTextField(const QWidget* w) {
    // QPlainTextEdit does not derive from QTextEdit, so both are named.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || w->inherits("QTextEdit");
}

// The mnemonic mark is removed, so a button captioned "&OK" without an object name is known as OK.
QString captionOrName(const QWidget* w) {
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return QString(b->text()).remove('&');
    return {};
}

}  // namespace

TEST_F(DialogButtonsTest, EveryWindowShowsEachControlWholeAndTabsTopToBottom) {
    ScriptedPrompts prompts;
    for (const auto layout : kLayouts) {
        QApplication::setStyle(new LayoutStyle(layout));
        for (const ScreenCase& c : kScreenCases) {
            SCOPED_TRACE(std::string(c.name) + layoutName(layout));
            QPointer<QWidget> w = make(c.name);
            ASSERT_NE(w, nullptr);
            w->show();
            w->activateWindow();
            QApplication::setActiveWindow(w);
            QCoreApplication::processEvents();

            // Inside the screen's usable area.
            const QRect screen = w->screen()->availableGeometry();
            // The frame geometry includes the title bar, so a window whose contents fit but whose
            // frame does not fails too.
            EXPECT_TRUE(screen.contains(w->frameGeometry()));

            // Each control whole inside the window, none over another.
            const QList<QWidget*> controls = visibleControls(w);
            // Every failure is reported, not just the first, so one run shows all the controls
            // that need moving.
            for (QWidget* control : controls)
                EXPECT_TRUE(w->rect().contains(placeIn(control, w)))
                    << describe(control, w).toStdString() << " outside " << w->width() << "x" << w->height();
            for (qsizetype i = 0; i < controls.size(); ++i)
                for (qsizetype j = i + 1; j < controls.size(); ++j) {
                    QWidget* a = controls[i];
                    QWidget* b = controls[j];
                    // A group box and the controls inside it overlap by design.
                    if (a->isAncestorOf(b) || b->isAncestorOf(a))
                        continue;
                    // Neighbours that merely touch pass: a control whose last pixel is 99 does not
                    // intersect one that starts at 100.
                    EXPECT_FALSE(placeIn(a, w).intersects(placeIn(b, w)))
                        << describe(a, w).toStdString() << " over " << describe(b, w).toStdString();
                }
            // Every caption shows whole (it fits or wraps).
            EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(w).join("; ").toStdString(), "");

            // The named control has the focus, drawn as after a Tab.
            ASSERT_NE(w->focusWidget(), nullptr);
            EXPECT_EQ(captionOrName(w->focusWidget()).toStdString(), c.focused)
                << describe(w->focusWidget(), w).toStdString();
            // A text field shows its focus by the cursor, so the keyboard focus flag is asked only
            // of other controls.
            if (!isTextField(w->focusWidget())) {
                QStyleOption option;
                // initFrom takes the flag from the window, where Qt sets it when the focus last
                // moved by keyboard.
                option.initFrom(w->focusWidget());
                EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange);
            }

            // Tab goes down the window (or on to a column at the right), the
            // action buttons last.
            const QList<QWidget*> stops = tabStops(w);
            // Cuts the push buttons off the end of the ring, loose ones as well as action buttons;
            // what remains has to run down the window.
            qsizetype fields = stops.size();
            while (fields > 0 && qobject_cast<QPushButton*>(stops[fields - 1]))
                --fields;
            for (qsizetype i = 0; i < fields; ++i)
                EXPECT_FALSE(isActionButton(stops[i])) << describe(stops[i], w).toStdString() << " before a field";
            for (qsizetype i = 1; i < fields; ++i) {
                const QRect from = placeIn(stops[i - 1], w);
                const QRect to = placeIn(stops[i], w);
                // The tops below may differ by up to 6 pixels upwards, as controls on one line are
                // not equally high: after a top of 100, 95 still counts as the same line and 93
                // does not. Between groups the group's place counts, so that the first control of
                // a group may sit above the last one of the group before.
                const QRect fromBlock = blockOf(stops[i - 1], w);
                const QRect toBlock = blockOf(stops[i], w);
                // Down the group, along a line, on to a group further down or
                // to a column at the right.
                const bool onward = fromBlock == toBlock ? to.top() >= from.top() - 6
                                                         : toBlock.top() >= fromBlock.top() - 6 ||
                                                               toBlock.left() > fromBlock.right();
                EXPECT_TRUE(onward) << describe(stops[i - 1], w).toStdString() << " then "
                                    << describe(stops[i], w).toStdString();
            }
            // In a window laid out in columns (gaps no control crosses), Tab
            // goes down one, then on to the next at its right, never back.
            const bool byPlace = w->property("qpTabsByPlace").toBool();
            // Spans sorted by left edge are swept while reach holds the furthest right edge so
            // far. With 10 to 150, 10 to 200 and 220 to 400, reach grows to 200; the last span
            // starts beyond it, so a column begins at 220.
            std::vector<std::pair<int, int>> spans;
            for (qsizetype i = 0; i < fields; ++i)
                spans.emplace_back(blockOf(stops[i], w).left(), blockOf(stops[i], w).right());
            std::sort(spans.begin(), spans.end());
            std::vector<int> gaps;  // the left edge of each column after the first
            // No stops give no spans, and front() must not be called on an empty vector.
            int reach = spans.empty() ? 0 : spans.front().second;
            for (const auto& [left, right] : spans) {
                if (left > reach)
                    gaps.push_back(left);
                reach = std::max(reach, right);
            }
            // Counts the column starts at or left of the stop's block: with one start at 220, a
            // block at 10 is in column 0 and one at 220 in column 1.
            const auto columnOf = [&](QWidget* stop) {
                return std::upper_bound(gaps.begin(), gaps.end(), blockOf(stop, w).left()) - gaps.begin();
            };
            // Only windows that set the qpTabsByPlace property are held to this; for the others
            // the loop does not run.
            for (qsizetype i = 1; byPlace && i < fields; ++i)
                EXPECT_LE(columnOf(stops[i - 1]), columnOf(stops[i]))
                    << describe(stops[i - 1], w).toStdString() << " then " << describe(stops[i], w).toStdString();
            delete w.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Every colour well is a Tab stop of its window, with its focus drawn;
// Space opens the colour picker (through the prompts); a well with a
// caption of its own has a mnemonic unique in the window.
TEST_F(DialogButtonsTest, EveryColourWellTakesTheFocusAndSpaceOpensThePicker) {
    // Each window with the number of wells it must show enabled. TagPlugin's single one comes from
    // its colour row.
    const std::pair<const char*, int> windows[] = {
        {"PubWebWin", 6}, {"PubAppleWin", 4}, {"PrefsWin", 4}, {"TagPlugin", 1}};
    for (const auto layout : kLayouts) {
        QApplication::setStyle(new LayoutStyle(layout));
        for (const auto& [name, count] : windows) {
            SCOPED_TRACE(std::string(name) + layoutName(layout));
            // One set of prompts for each window, so that the check for unused answers at the end
            // concerns this window alone.
            ScriptedPrompts prompts;
            QPointer<QWidget> w = make(name);
            ASSERT_NE(w, nullptr);
            w->show();
            QApplication::setActiveWindow(w);
            QCoreApplication::processEvents();
            QList<SmartColorWell*> wells;
            // A hidden or disabled well cannot be a Tab stop, so only the others are counted.
            for (SmartColorWell* well : w->findChildren<SmartColorWell*>())
                if (well->isVisibleTo(w) && well->isEnabled())
                    wells << well;
            EXPECT_EQ(wells.size(), count);
            // Round the Tab ring from the field focused at opening.
            QWidget* start = w->focusWidget();
            ASSERT_NE(start, nullptr);
            QList<QWidget*> visited;
            // The focus is at start to begin with, so the empty list lets the first Tab through.
            // The limit of 200 ends the loop if the ring never comes back to start.
            for (int i = 0; i < 200 && (visited.isEmpty() || QApplication::focusWidget() != start); ++i) {
                // The key goes to whatever has the focus now; sent to one fixed widget, it would
                // not follow the ring.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited << QApplication::focusWidget();
            }
            // Begins with the buttons' letters and takes in each well's caption letter below, so
            // two wells sharing a letter fail as well.
            QSet<QChar> letters;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->window() == w && !mnemonicOf(b->text()).isNull())
                    letters.insert(mnemonicOf(b->text()));
            for (SmartColorWell* well : wells) {
                SCOPED_TRACE(well->objectName().toStdString());
                EXPECT_TRUE(visited.contains(well));
                well->setFocus(Qt::TabFocusReason);
                QStyleOption option;
                option.initFrom(well);
                EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange);
                // The picture with the focus drawn must differ from the well's own rendering. That
                // one is converted to the same format first, since QImage also counts images of
                // different formats as unequal and the check would pass for that reason alone.
                const QImage focused = well->grab().toImage();
                EXPECT_NE(focused, well->render().convertToFormat(focused.format()));
                int opened = 0;
                // The script counts only a colour dialog and rejects it, so the well keeps its
                // colour.
                prompts.answer([&opened](QDialog* d) {
                    opened += qobject_cast<QColorDialog*>(d) != nullptr;
                    return int(QDialog::Rejected);
                });
                QTest::keyClick(well, Qt::Key_Space);
                EXPECT_EQ(opened, 1);
                QLabel* caption = nullptr;
                // The caption is the label whose buddy is the well, as that is the label whose
                // mnemonic reaches it.
                for (QLabel* label : w->findChildren<QLabel*>())
                    if (label->buddy() == well)
                        caption = label;
                if (std::string(name) == "TagPlugin")
                    continue;  // the row's label names its text field
                ASSERT_NE(caption, nullptr);
                const QChar letter = mnemonicOf(caption->text());
                EXPECT_FALSE(letter.isNull()) << caption->text().toStdString();
                EXPECT_FALSE(letters.contains(letter)) << caption->text().toStdString();
                letters.insert(letter);
            }
            // An answer left over would mean that some well's Space opened nothing.
            EXPECT_TRUE(prompts.allAnswered());
            delete w.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Return presses the button that has the focus, whichever it is, under
// every layout; with the focus in a field it presses the default button.
TEST_F(DialogButtonsTest, ReturnPressesTheFocusedButton) {
    ScriptedPrompts prompts;
    for (const auto layout : kLayouts) {
        QApplication::setStyle(new LayoutStyle(layout));
        for (const DialogCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + layoutName(layout));
            // This first window only tells which buttons are enabled. The presses use fresh
            // windows, so the names are kept rather than pointers, which would dangle once it is
            // deleted.
            QPointer<QWidget> probe = make(c.name);
            ASSERT_NE(probe, nullptr);
            QStringList names;
            for (QAbstractButton* b : probe->findChild<ButtonRow*>()->buttons())
                if (b->isEnabled())
                    names << b->objectName();
            delete probe.data();
            // One window per press: the field last, for the default button.
            names << QString();
            // A new window for each name keeps one press from changing the focus or the default
            // button for the next.
            for (const QString& name : names) {
                QPointer<QWidget> w = make(c.name);
                w->show();
                QApplication::setActiveWindow(w);
                QCoreApplication::processEvents();
                // The buttons do nothing here but count.
                QHash<QAbstractButton*, int> clicks;
                for (QPushButton* b : w->findChildren<QPushButton*>()) {
                    // Null for receiver and method removes every connection of the signal, the
                    // button box's own included. The click is still emitted but no longer closes
                    // the window or starts its work.
                    QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
                    QObject::connect(b, &QAbstractButton::clicked, [&clicks, b] { ++clicks[b]; });
                }
                QWidget* target = name.isEmpty() ? w->focusWidget() : w->findChild<QPushButton*>(name);
                ASSERT_NE(target, nullptr) << name.toStdString();
                // Without a line edit focused at opening, or with no field named in the table,
                // there is no field to press Return in, so this round is skipped.
                if (name.isEmpty() && (!qobject_cast<QLineEdit*>(target) || !*c.focused)) {
                    delete w.data();
                    continue;
                }
                target->setFocus(Qt::TabFocusReason);
                QTest::keyClick(target, Qt::Key_Return);
                if (!name.isEmpty()) {
                    EXPECT_EQ(clicks.value(static_cast<QAbstractButton*>(target)), 1) << name.toStdString();
                    // An entry appears only when a button is clicked, so a size of 1 means that no
                    // other button, such as the default one, was pressed too.
                    EXPECT_EQ(clicks.size(), 1) << name.toStdString();
                } else {
                    // The field: one press, of the row's accepting button.
                    ASSERT_EQ(clicks.size(), 1);
                    auto* row = w->findChild<ButtonRow*>();
                    // The one button pressed is the single key of the map. Its role is checked,
                    // not its name, as the accepting button differs between windows.
                    EXPECT_EQ(row->buttonRole(clicks.begin().key()), QDialogButtonBox::AcceptRole);
                }
                delete w.data();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// "Select Location" has one letter in every publisher that shows it (the
// PDF one saves through its own dialog), which no other control of the
// window takes: Alt+letter from any field presses it and types nothing into
// any field.
TEST_F(DialogButtonsTest, SelectLocationHasOneLetterInEveryPublisher) {
    ScriptedPrompts prompts;
    // Collects the letter from every window; being a set, it holds exactly one at the end if they
    // all agree.
    QSet<QChar> letters;
    for (const char* name : {"PubWebWin", "PubAppleWin", "PubTesWin", "PubMSHHWin"}) {
        SCOPED_TRACE(name);
        QPointer<QWidget> w = make(name);
        ASSERT_NE(w, nullptr);
        w->show();
        QApplication::setActiveWindow(w);
        QCoreApplication::processEvents();
        auto* location = w->findChild<QPushButton*>("LocBtn");
        ASSERT_NE(location, nullptr);
        const QChar letter = mnemonicOf(location->text());
        ASSERT_FALSE(letter.isNull()) << location->text().toStdString();
        letters.insert(letter);
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            // Hidden buttons are passed over, since their letter cannot be pressed.
            if (b != location && b->isVisibleTo(w)) {
                EXPECT_NE(mnemonicOf(b->text()), letter) << b->text().toStdString();
            }
        }
        for (QLabel* l : w->findChildren<QLabel*>()) {
            // Only a label with a buddy acts on its mnemonic, so the others cannot clash.
            if (l->buddy()) {
                EXPECT_NE(mnemonicOf(l->text()), letter) << l->text().toStdString();
            }
        }
        for (QGroupBox* g : w->findChildren<QGroupBox*>())
            EXPECT_NE(mnemonicOf(g->title()), letter) << g->title().toStdString();

        int clicks = 0;
        // Takes off the button's own work, so that a press only counts and does not ask for a
        // folder.
        QObject::disconnect(location, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(location, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        QList<QLineEdit*> fields;
        QStringList before;
        // Read-only and disabled fields are left out, because a stray letter could not show up in
        // them.
        for (QLineEdit* f : w->findChildren<QLineEdit*>())
            if (f->isVisibleTo(w) && f->isEnabled() && !f->isReadOnly()) {
                fields << f;
                before << f->text();
            }
        // Without a field the loop below would check nothing and the test would still pass.
        ASSERT_FALSE(fields.isEmpty());
        int presses = 0;
        for (QLineEdit* f : std::as_const(fields)) {
            f->setFocus(Qt::TabFocusReason);
            QTest::keyClick(f, letter.toLatin1(), Qt::AltModifier);
            ++presses;
            // A mnemonic presses its button as a click does, shown pressed first.
            EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == presses; }, 60000)) << f->objectName().toStdString();
            EXPECT_EQ(clicks, presses) << f->objectName().toStdString();
        }
        QStringList after;
        for (QLineEdit* f : std::as_const(fields))
            after << f->text();
        // All fields are compared at the end, so a letter typed into a field other than the
        // focused one is found too.
        EXPECT_EQ(after, before);
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(letters.size(), 1);
}

// Windows whose buttons stand loose, without a row: Return presses the
// focused button under every layout, and each button has a letter of its
// own.
TEST_F(DialogButtonsTest, ReturnPressesTheFocusedLooseButton) {
    ScriptedPrompts prompts;
    for (const auto layout : kLayouts) {
        QApplication::setStyle(new LayoutStyle(layout));
        // These three have no ButtonRow, so their buttons are found by class.
        for (const char* windowName : {"CEFindWin", "TemplateWin", "IntroWin"}) {
            SCOPED_TRACE(std::string(windowName) + layoutName(layout));
            QPointer<QWidget> probe = make(windowName);
            ASSERT_NE(probe, nullptr);
            QStringList names;
            QSet<QChar> letters;
            for (QAbstractButton* b : probe->findChildren<QAbstractButton*>()) {
                // Leaves out check boxes and radio buttons, buttons of other windows, and buttons
                // without text, which have no letter to check.
                if ((!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) || b->window() != probe ||
                    b->text().isEmpty())
                    continue;
                const QChar letter = mnemonicOf(b->text());
                EXPECT_FALSE(letter.isNull()) << b->text().toStdString();
                EXPECT_FALSE(letters.contains(letter)) << b->text().toStdString();
                letters.insert(letter);
                // A button that opens a menu is left out: the menu would wait.
                auto* tool = qobject_cast<QToolButton*>(b);
                // A button that takes no focus or is disabled cannot receive Return, but its
                // letter was still checked above.
                if (b->isEnabled() && b->focusPolicy() != Qt::NoFocus && !(tool && tool->menu()))
                    names << b->objectName();
            }
            delete probe.data();
            // Guards against a test that passes because no button was found.
            ASSERT_FALSE(names.isEmpty());
            for (const QString& name : names) {
                QPointer<QWidget> w = make(windowName);
                w->show();
                QApplication::setActiveWindow(w);
                QCoreApplication::processEvents();
                QHash<QAbstractButton*, int> clicks;
                // Every kind of button is counted here, not just those tried, so that a press
                // reaching a check box is noticed as well.
                for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                    QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
                    QObject::connect(b, &QAbstractButton::clicked, [&clicks, b] { ++clicks[b]; });
                }
                auto* target = w->findChild<QAbstractButton*>(name);
                ASSERT_NE(target, nullptr) << name.toStdString();
                target->setFocus(Qt::TabFocusReason);
                QTest::keyClick(target, Qt::Key_Return);
                EXPECT_EQ(clicks.value(target), 1) << name.toStdString();
                // The focused button and no other: a default button answering as well would add a
                // second entry.
                EXPECT_EQ(clicks.size(), 1) << name.toStdString();
                delete w.data();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// QP_SCREENSHOTS=<folder> saves pictures of the screen with the Finished
// window, the PDF publisher, a text-block plugin and a long alert (its
// details closed and open) under each layout (run
// on a real display with a window manager to see the frames).
TEST_F(DialogButtonsTest, Screenshots) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    // Skipped in ordinary runs, as it writes files and checks almost nothing.
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    ScriptedPrompts prompts;
    // Window name for make() and the stem of the file name, to which the layout is added.
    const std::pair<const char*, const char*> shots[] = {
        {"FinishedWinLong", "finishedwin"}, {"PubPDFWin", "pubpdfwin"}, {"BlockPlugin", "blockplugin"},
        {"AlertLong", "alertlong"}, {"AlertLongDetails", "alertlongdetails"},
        {"AlertSentence", "alertsentence"}, {"AlertNoBlanks", "alertnoblanks"}, {"AlertOpenAddress", "alertopenaddress"},
        {"PageBoxPrompt", "pageboxprompt"}, {"PageBoxConfirmLong", "pageboxconfirmlong"},
        {"PubWebWin", "pubwebwin"}, {"PubAppleWin", "pubapplewin"}, {"PrefsWin", "prefswin"},
        {"PrefsWinWellFocused", "prefswin-wellfocused"},
        {"TagPlugin", "tagplugin"}, {"LinkManWin", "linkmanwin"}, {"HTMLDefWin", "htmldefwin"},
        {"CEFindWin", "cefindwin"}, {"IntroWin", "introwin"}, {"TemplateWin", "templatewin"},
        {"FarsightWin", "farsightwin"}, {"WorkDocWinGlobeFocused", "workdocwin-globefocused"},
        {"WorkURLWinGlobeFocused", "workurlwin-globefocused"}};
    for (const auto layout : kLayouts) {
        QApplication::setStyle(new LayoutStyle(layout));
        for (const auto& [name, file] : shots) {
            QPointer<QWidget> w = make(name);
            ASSERT_NE(w, nullptr);
            w->show();
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            // Exposed means only that the window has begun to appear; the extra half second leaves
            // time for its frame and contents to be drawn.
            QTest::qWait(500);
            // Adds 8 pixels on each side, so a frame of 400 by 300 gives a picture of 416 by 316
            // with its border in view.
            const QRect frame = w->frameGeometry().adjusted(-8, -8, 8, 8);
            // Turns " KDE" into kde and " no desktop" into no-desktop, giving names such as
            // finishedwin-no-desktop.png.
            const QString suffix = QString(layoutName(layout)).trimmed().replace(' ', '-').toLower();
            // Grabs the screen at the window's place, not the widget, because the frame drawn by
            // the window manager is not part of the widget.
            w->screen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(folder + "/" + file + "-" + suffix + ".png");
            delete w.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Windows with a title only tell an X11 window manager that their frame
// offers no close, minimise or maximise action (run on a real display:
// QP_SCREENSHOTS with QT_QPA_PLATFORM=xcb).
TEST_F(DialogButtonsTest, TitleOnlyWindowsAskForNoFrameBoxes) {
    // The hints exist only under X11, so any other platform skips the test.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 display";
    ScriptedPrompts prompts;
    for (const char* name : {"LinkManWin", "HTMLDefWin", "TemplateWin", "TagPlugin"}) {
        SCOPED_TRACE(name);
        QPointer<QWidget> w = make(name);
        ASSERT_NE(w, nullptr);
        w->show();
        // The hints are read once the window is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const long functions = WindowFrame::askedFunctions(w);
        constexpr long kMinimise = 1 << 3, kMaximise = 1 << 4, kClose = 1 << 5, kMove = 1 << 2;
        // -1 has every bit set, so it is ruled out before single bits are looked at; the move
        // check below would pass on it.
        ASSERT_NE(functions, -1);
        EXPECT_EQ(functions & (kMinimise | kMaximise | kClose), 0);
        // Moving has to stay allowed, so a value of 0, which asks for no function at all, fails
        // here.
        EXPECT_NE(functions & kMove, 0);
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
