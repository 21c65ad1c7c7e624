#pragma once

#include "core/XmlRef.h"

#include <QString>
#include <memory>

// A project file read for a headless publish run (tools and tests): the
// table of contents, the source folder and the publisher settings elements.
struct PublishProject {
    std::shared_ptr<pugi::xml_document> document;
    QString projectFile;   // absolute path
    QString sourceFolder;  // the saved reference, else "Source" beside the project file
    XmlRef helpbook;       // QuillpathProject/TOC/helpbook

    // QuillpathProject/Publishers/<element> (null when missing).
    XmlRef settings(const char* element) const;

    // Reads the file; throws QPError with a message when it cannot be read
    // or lacks its table of contents.
    static PublishProject read(const QString& path);
};
