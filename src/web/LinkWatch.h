#pragma once

#include "core/Prompts.h"

#include <QString>
#include <QUrl>

// The program's script in the pages it shows, and what follows from it.
//
// The script runs in every frame, apart from the page's own scripts, and
// reports the link under the user's own click (or Return on the focused
// link) in a console message that starts with a token. It cannot tell
// whether the user saw that link: a page can lay a link over its text,
// make it see-through, move it under the pointer or swap its address as
// the button goes down. So a noted link is only a request: an outside
// address leaves once the user has seen it whole and said Open.
namespace LinkWatch {

// The script, reporting with `token`.
QString script(const QString& token);

// The link a console message of the script names; empty when the message
// is not the script's.
QUrl notedLink(const QString& message, const QString& token);

// The question asked before an outside address leaves the program: the
// address, Open or Cancel, Cancel the default and Escape's answer.
Prompts::Alert openQuestion(const QUrl& url);
// The answer of its Open button.
constexpr int kOpen = 1;

}  // namespace LinkWatch
