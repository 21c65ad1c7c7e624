/*
 * Helps the tool tests build a table of contents from a literal, read an attribute back from it,
 * record broadcasts and print Qt values in failures.
 */
#pragma once

#include "core/LKDataCaster.h"
#include "core/XmlRef.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <ostream>
#include <utility>
#include <vector>

// A table of contents of its own document.
inline XmlRef tocOf(const char* xml) {
    auto doc = XmlRef::newDocument();
    doc->load_string(xml);
    return XmlRef(doc, doc->child("helpbook"));
}

// Looks in the first element below toc with that name. The name goes in as an XPath variable, so
// quotes in it need no escaping, and no match gives an empty string.
inline QString attrOf(const XmlRef& toc, const char* name, const char* attribute) {
    pugi::xpath_variable_set vars;
    vars.add("n", pugi::xpath_type_string);
    vars.set("n", name);
    const pugi::xpath_node found = toc.node().select_node(".//*[@name = $n]", &vars);
    return QString::fromUtf8(found.node().attribute(attribute).value());
}

// Records the broadcasts sent while it lives.
class Broadcasts : public LKDataReceiver {
public:
    Broadcasts() { LKDataCaster::AddListener(this); }
    ~Broadcasts() override { LKDataCaster::RemoveListener(this); }
    void LKDataReceive(int code, const QVariantList& values) override {
        QStringList texts;
        for (const QVariant& v : values)
            texts << v.toString();
        sent.emplace_back(code, texts);
    }
    std::vector<std::pair<int, QStringList>> sent;
};

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo through the argument's namespace, so these overloads stay global like
// the Qt types.
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{ \"" << l.join("\", \"").toStdString() << "\" }";
}
