#pragma once

#include <QString>
#include <QStringList>

// The names the Web, Apple Help and HTML Help publishers write at the top of
// their output, in the order they are tested. `pageExtension` (".html" or
// ".htm") is appended to the page names; empty means ".html". Besides these,
// every "toc" + digits + page extension is reserved (the chapter contents
// pages).
QStringList reservedOutputNames(const QString& pageExtension);

// The first reserved name that exists at the top level of `folder`,
// compared ignoring letter case (published help is also read on systems
// that ignore it); a link counts whether its target exists or not. A
// chapter contents page found is returned as it is named in the folder.
// Empty when none does. The folder is listed once.
QString firstReservedName(const QString& folder, const QString& pageExtension);
