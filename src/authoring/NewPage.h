#pragma once

#include <QString>
#include <QStringList>

// The generic page shell a new page can start from.
namespace NewPage {

// The character sets the new-page dialog offers, in menu order.
const QStringList& charSets();

// The shell's eight lines, joined by "\n" with none after the last; the set
// and the title are put in as they stand.
QString shellText(const QString& charset, const QString& title);

// Whether the set can hold every character of the title.
bool titleFits(const QString& charset, const QString& title);

// Writes the shell in the named set to the file (created or replaced, through
// a temporary file). Throws QPError when the set cannot hold the text or the
// file cannot be written; nothing is written then.
void writeShell(const QString& file, const QString& charset, const QString& title);

}  // namespace NewPage
