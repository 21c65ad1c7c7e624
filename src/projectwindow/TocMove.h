#pragma once

#include "core/XmlRef.h"

// Moving a table-of-contents entry inside its document, checked before
// anything changes.
namespace TocMove {

// Moves `entry` (with its subtree) into `parent`, just before `before`, or as
// the last child when `before` is null or is no child of `parent`. Throws
// QPError, changing nothing, when the document would refuse the move: a
// chapter into itself or its own subtree, or nodes of two documents.
void moveEntry(const XmlRef& entry, const XmlRef& parent, const XmlRef& before);

}  // namespace TocMove
