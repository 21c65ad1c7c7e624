#pragma once

#include <QString>
#include <memory>

class HighlightDefinition;

// The program-wide settings record: stored preferences and run-time values.
// Every part of the program reads and assigns these fields directly, on the
// main thread. At program start every value is zero, false or empty; the
// start-up assigns defaults or loads the preferences file.
// File and folder references are absolute paths; empty means none.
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

}  // namespace QPGlobals
