#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>

class HighlightDefinition;

// The program-wide settings record: stored preferences and run-time values.
// Every part of the program reads and assigns these fields directly, on the
// main thread. At program start every value is zero, false or empty; the
// start-up assigns defaults or loads the preferences file.
// File and folder references are absolute paths; empty means none.
class QWidget;

namespace QPGlobals {

// Stored settings, in the order the preferences file writes them.
inline int qpsavewin = 0;
inline int wintop = 0;
inline int winleft = 0;
inline int winwidth = 0;
inline int winheight = 0;
inline int wsplitleft = 0;
inline int wsplitright = 0;
inline int ckeyred = 0, ckeygreen = 0, ckeyblue = 0;
inline int cattred = 0, cattgreen = 0, cattblue = 0;
inline int cvalred = 0, cvalgreen = 0, cvalblue = 0;
inline int ccmtred = 0, ccmtgreen = 0, ccmtblue = 0;
inline QString codetenc;
inline int codeplat = 0;
inline QString codefont;
inline int codesize = 0;
inline int qppubset = 0;
inline int pubomitdot = 0;
inline int pubomitus = 0;
inline int pubomitcvs = 0;
inline QString defcedit;
inline QString defhfext;

// Run-time values, never stored.
inline QString mostrecentdir;
inline QString userpubdir;
inline QString PageSettings;
inline bool needtosave = false;
inline bool pubfinsuccess = false;
inline QString pubfintext1;
inline QString pubfintext2;
inline QString pubfinfolder;
inline QString origtoctext;
inline QString origsrctext;
inline std::shared_ptr<HighlightDefinition> HTMLSyntaxDefinition;
inline QString codepluginsdir;
inline QString templatesdir;

// The contact that error messages ask the user to report to. A setting, not
// stored in the preferences file.
inline QString supportcontact = QStringLiteral("support@quillpath.app");

// The update check's version file and the product page (About, Check for
// Updates). Settings, not stored in the preferences file.
inline QString versionfileurl =
    QStringLiteral("https://www.quillpath.app/quillpath/downloads/quillpath.xml");
inline QString productpageurl = QStringLiteral("https://www.quillpath.app/quillpath/");

// --- Message boxes ----------------------------------------------------------
// All three go through Prompts::current(), beep and are application-modal.

// A note about something the user still has to do; one "OK" button.
void AlertNotice(const QString& message, const QString& explanation);
// An error or a refused action; caution icon, one "OK" button.
void AlertWarning(const QString& message, const QString& explanation);

// Style numbers of AlertChoice. Any other number (callers pass 0) gives
// "Save" / "Cancel" / "Don't Save" with the note icon.
enum AlertChoiceStyle : int {
    StyleSave = 0,
    StyleDelete = 1,        // "Delete" / "Cancel"
    StyleRename = 2,        // "Yes" / "No" / "Don't Rename"
    StyleMove = 3,          // "Yes" / "No" / "Don't Move"
    StyleDeleteFile = 4,    // "Yes" / "No" / "Don't Delete"
    StyleChange = 5,        // "Change" / "Cancel"
    StyleRenameOnly = 6,    // "Rename" / "Cancel"
    StyleOverwrite = 7,     // "Overwrite" / "Cancel" / "Rename"
};
// Returns 1 for the action button, 2 for cancel, 3 for the alternate button,
// 0 for any other outcome.
int AlertChoice(const QString& message, const QString& explanation, int style);
// The same about one window: the box stands over it.
int AlertChoice(const QString& message, const QString& explanation, int style, QWidget* window);

// --- Window geometry ----------------------------------------------------------

// The top moved down to at least 80 pixels below the main screen's usable top.
int GetCorrectTop(int top);
// The height limited so that a window at wintop ends at the usable bottom of
// the main screen. May be small or negative; callers clamp what they apply.
int GetCorrectHeight(int height);
// Moves a window, frame included, wholly inside the main screen's usable area
// (made smaller where it is larger); one the program has not placed opens in
// the middle of that area.
void KeepInsideScreen(QWidget* window);

// --- Saved file references ------------------------------------------------------

// The stored text of a file or folder: Base64 of its absolute path (UTF-8)
// in lines of 76 characters. The item need not exist.
QString SaveFileRef(const QString& path);
// Base64 of the bytes in lines of 76 characters, joined by "\n".
QString Base64Lines(const QByteArray& bytes);
// The absolute path a stored text names, or empty when the text is empty,
// "Nil", no valid reference, or names nothing that exists.
QString LoadFileRef(const QString& text);
// The same for an element: only a first child that is text counts.
QString LoadFileRef(pugi::xml_node element);

// --- Application support folder -----------------------------------------------

// Makes sure "Code Plugins" and "Page Templates" exist in the user's
// application-support folder, copying the shipped ones when missing, and
// sets codepluginsdir and templatesdir. Reports its own failures.
void SetAppSupport();

// Resets every value of the settings record (and of XMLGlobals) to its
// program-start state: zero, false, empty.
void ResetAll();

}  // namespace QPGlobals
