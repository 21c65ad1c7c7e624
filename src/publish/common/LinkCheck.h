#pragma once

#include <pugixml.hpp>

#include <QString>

class ProgressSink;
class StepFailures;

// Checks that every page's `source` below the table of contents leads to an
// existing item of the source folder, in document order, and stops at the
// first that does not (its alert has then been shown). True when every page
// passes, also when there is none. A failure of the check itself is
// reported as the step "AreTOCLinksValid" and gives false.
bool AreTOCLinksValid(pugi::xml_node toc, const QString& sourceFolder, ProgressSink& progress,
                      StepFailures& failures);
