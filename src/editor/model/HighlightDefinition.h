#pragma once

#include "DocumentSymbol.h"
#include "HighlightContext.h"
#include "SymbolsDefinition.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

// How one language is coloured: contexts, the colour and letter-case rule
// outside them, block-start and block-end markers and symbol rules. Read
// from and written to `highlightDefinition` XML. Filled once, then only
// read.
class HighlightDefinition {
public:
    HighlightDefinition();

    const QString& Name() const { return _name; }
    void setName(const QString& name) { _name = name; }
    RgbColor DefaultColor() const { return _defaultColor; }
    void setDefaultColor(RgbColor color) { _defaultColor = color & 0xFFFFFF; }
    bool CaseSensitive() const { return _caseSensitive; }
    void setCaseSensitive(bool value);

    // Indent levels of block-start markers are held within +/- this.
    static constexpr int kMaxIndentLevel = 64;

    // A context must be complete before it is added.
    void addContext(HighlightContext::Ptr context);
    void addSymbol(std::shared_ptr<SymbolsDefinition> rule);
    void addBlockStartMarker(const QString& regex, int indent);
    void addBlockEndMarker(const QString& regex);

    // Colours one line (its text, line end included) into segments and
    // returns the context still open at its end, or none. previous is the
    // context open at the end of the line before.
    HighlightContext::Ptr highlight(const QString& text, std::vector<TextSegment>& segments,
                                    const HighlightContext::Ptr& previous) const;

    // The first start marker's indent when it matches the line; 0 otherwise.
    int isBlockStart(const QString& text) const;
    bool isBlockEnd(const QString& text) const;
    bool SupportsCodeBlocks() const { return !blockStartDef.empty() && !blockEndDef.isEmpty(); }
    // The symbols found in the line, keyed by trimmed name; empty for none.
    SymbolMap ScanSymbols(const QString& text) const;

    std::vector<HighlightContext::Ptr> Contexts() const;
    QStringList Keywords() const;

    // False when the text is not a definition of version 1.2 or below, or
    // anything fails while it is read; never throws.
    bool loadFromXml(const QString& xml);
    bool loadFromXmlFile(const QString& path);
    // Throws QPError when a start marker has no end marker.
    QString toXml() const;
    bool saveAsXml(const QString& path) const;

    int SubExpressionCount() const { return subExpressionCount; }
    const QString& SearchPattern() const { return searchPattern; }
    const std::vector<int>& SubExpressionIndex() const { return subExpressionIndex; }
    const std::vector<std::pair<QString, int>>& BlockStartMarkers() const { return blockStartDef; }
    const QStringList& BlockEndMarkers() const { return blockEndDef; }
    const std::vector<std::shared_ptr<SymbolsDefinition>>& Symbols() const { return symbols; }
    const QString& SymbolPattern() const { return symbolPattern; }
    const std::vector<int>& SymbolIndex() const { return symbolIndex; }

private:
    static QString bool2YN(bool value);
    static bool YN2Bool(const QString& value);
    void fixSubExpressionCount(const QString& expression);
    void fixSymbolCount(const QString& expression);
    static LineRegex markerRegex(const QString& pattern);
    void readDocument(const pugi::xml_node& root);

    QString _name;
    std::vector<HighlightContext::Ptr> subContexts;
    LineRegex scanner;
    RgbColor _defaultColor = 0;
    bool _caseSensitive = false;
    int subExpressionCount = 0;
    QString searchPattern;
    std::vector<int> subExpressionIndex;
    std::vector<std::pair<QString, int>> blockStartDef;  // in the order read
    QStringList blockEndDef;
    std::vector<std::shared_ptr<SymbolsDefinition>> symbols;
    int symbolCount = 0;
    std::vector<int> symbolIndex;
    QString symbolPattern;
    LineRegex blockStartRegex;
    LineRegex blockEndRegex;
    LineRegex symbolRegex;
};
