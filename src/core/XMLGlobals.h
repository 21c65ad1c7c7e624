#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "core/QPError.h"

// The preferences folder and its four files: the preferences file and the
// recent-project, editor and viewer lists. Main thread only.
namespace XMLGlobals {

// The preferences folder "Quillpath" in the user's configuration folder;
// empty means none.
inline QString prefsqpdir;

// Recent projects, most recent first: absolute paths of the project files
// and, at the same index, their file names. Always the same length.
inline QStringList recentproj;
inline QStringList recentname;

// Editor and viewer applications (.desktop files or executables), keyed by
// display name. Written in key order.
inline QMap<QString, QString> editordict;
inline QMap<QString, QString> previewdict;

// File names in the preferences folder.
inline const QString kPrefsFileName = QStringLiteral("Quillpath Preferences.xml");
inline const QString kRecentFileName = QStringLiteral("Recent List.xml");
inline const QString kEditorsFileName = QStringLiteral("Editors List.xml");
inline const QString kViewersFileName = QStringLiteral("Viewers List.xml");

// --- Range routines -------------------------------------------------------

// Brings codesize into 9..24.
void EnsureCodeSize();
// True when codefont names an installed font family (letter case ignored).
// Changes nothing.
bool EnsureCodeFont();
// Resets the first out-of-range colour component, and only that one.
void EnsureCodeColors();

// --- Preferences file -----------------------------------------------------

// Assigns every stored setting its default; with save true, then writes the
// preferences file. The code font's default follows the loader's rule:
// "Verdana" when installed, else "System".
void SetDefaultPrefs(bool save);
// The complete text of the preferences file for the current values.
QByteArray PrefsFileText();
// Writes the preferences file; reports its own failures.
void SavePrefsFile();
// Reads the preferences file (known to exist). A file that cannot be read
// or parsed gives the defaults.
void LoadPrefs(const QString& file);

// --- Lists ----------------------------------------------------------------

// The three-line empty list texts written at start-up and on clearing.
QByteArray EmptyRecentList();
QByteArray EmptyEditorsList();
QByteArray EmptyViewersList();

// Adds a project file to the front of the recent list unless listed, writes
// the list file and rebuilds the recent submenus.
void UpdateRecentList(const QString& projectFile);
// Asks, then empties the recent list and its file.
void ClearRecentList();
// Write the whole dictionary to its file. Errors reach the caller.
void UpdateEditorList();
void UpdateViewerList();

// Write the text as the list's file; report their own failures.
void SaveRecentList(const QByteArray& text);
void SaveEditorList(const QByteArray& text);
void SaveViewerList(const QByteArray& text);

// Read a list file (known to exist) into the values.
void LoadRecent(const QString& file);
void LoadEditors(const QString& file);
void LoadViewers(const QString& file);

// The name under which an application is shown: Name= of a .desktop file,
// else the file name.
QString ApplicationDisplayName(const QString& path);

// --- Start-up -------------------------------------------------------------

// Thrown by SetPrefsFolder when the user disagrees with the agreement on the
// first run: the start-up stops and the program ends with exit code 0,
// without a message.
class AgreementDeclined : public QPError {
public:
    AgreementDeclined() : QPError("The license agreement was declined.") {}
};

// The file in the preferences folder that records the accepted agreement.
inline const QString kAgreementFileName = QStringLiteral("License Accepted");

// Finds the preferences folder. A new one is made only after the agreement
// (CoreHooks::AgreeWin) is accepted, and the acceptance is recorded in it;
// an existing folder (of an earlier version too) counts as accepted.
void SetPrefsFolder();
// Creates the dictionaries and loads or creates the four files.
void StartupPrefs();

// Resets every value of this module to its program-start state.
void ResetAll();

}  // namespace XMLGlobals
