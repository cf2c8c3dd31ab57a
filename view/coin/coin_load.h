// Reading world text into Coin graphs: the Inline files (read here, not by
// Coin, so that url lists, escapes and compressed files behave as the world
// guard saw them) and the removal of nodes Coin cannot take where they stand.
#pragma once

#include <string>
#include <vector>

#include "view/view_messages.h"

class SoNode;
class SoSeparator;

// A graph read from one file, and that file's folder.
struct LoadedFile {
    SoNode* root;
    std::string folder;
};

// Reads VRML text from a file of `folder`: EXTERNPROTOs that name no file
// become empty prototypes, url lists are put in an order Coin can use, and
// misplaced nodes are left out. Null when Coin cannot read it.
SoSeparator* ReadVrmlText(std::string text, const std::string& path, const std::string& home,
                          ViewMessages& messages);

// Reads the files of the Inline nodes under root (which came from a file of
// `folder`), and of theirs in turn. Appends each graph read to `loaded`.
void LoadInlines(SoNode* root, const std::string& folder, const std::string& home,
                 ViewMessages& messages, std::vector<LoadedFile>& loaded, int depth = 0);

// Leaves out node values Coin would crash on (a Color as a Text's fontStyle...).
void RemoveMisplacedNodes(SoNode* root, ViewMessages& messages);
