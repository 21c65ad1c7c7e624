#pragma once

#include "core/CopyTree.h"

#include <QString>

// Copies a file or folder tree into a publish output folder under the
// publishing omissions (QPGlobals::pubomitdot, pubomitus, pubomitcvs), with
// the rules of copyTree: a file replaces a file, a folder merges, a link to a
// folder is skipped and reported, a link to a file is copied as its content,
// nothing is copied into itself, and every item not copied is reported.
//
// Unlike copyTree it writes each file with one plain open/copy/close: output
// files are not synced one by one, so a tree of thousands of pages copies in
// about the time `cp -r` takes.
CopyReport copyForPublish(const QString& item, const QString& destFolder);
