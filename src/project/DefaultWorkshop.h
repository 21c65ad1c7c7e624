#pragma once

#include <QByteArray>
#include <array>

// The nine categories every new project's workshop starts with, in order.
struct WorkshopCategory {
    const char* name;
    int icon;  // 1..9: the category picture
};

const std::array<WorkshopCategory, 9>& defaultWorkshopCategories();

// The text a new project document is parsed from: the declaration, the four
// empty sections and the nine categories, one per line.
QByteArray newProjectSkeleton();
