#pragma once

class QObject;
class QWebEnginePage;
class QWebEngineProfile;

// The pages whose print the web engine has not returned yet. The engine
// aborts the process when such a page is deleted or stopped, when its
// renderer is ended, or when it shuts down around it; a page whose script
// never stops never returns its print. So a page leaves through release(),
// which deletes it (with whatever holds it) only once its print returned,
// and a program asks finish() how to end.
namespace PrintingPages {

// The engine is printing `page` from printStarted until printReturned.
void printStarted(QWebEnginePage* page);
void printReturned(QWebEnginePage* page);
bool printing(const QWebEnginePage* page);

// Deletes `holder` (the page itself, or the object that owns it) once
// `page`'s print has returned: at once when it is not printing. With
// `hung`, the owner gave up on the print: waitForReleased() does not wait
// for it.
void release(QWebEnginePage* page, QObject* holder, bool hung = false);
// Deletes `profile` once the released pages made on it are gone (its other
// pages must be gone already).
void releaseProfile(QWebEngineProfile* profile);

// Runs the event loop until the released pages are deleted, those given
// up on aside, for `ms` at most.
void waitForReleased(int ms);

// A program's last step while the engine lives: waits a moment for the
// released pages; true when a print has not returned, of a released page
// or of one still held: the engine cannot shut down around it, so the
// caller ends the process at once (std::fflush, then _exit).
bool finish(int ms = 5000);

}  // namespace PrintingPages
