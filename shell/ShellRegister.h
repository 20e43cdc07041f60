// Putting the file managers' Tarnwell menus in place for one program file, and taking them
// away again: only files the register wrote itself (they carry MenuFileMarker) are replaced
// or removed, and only Tarnwell's actions in Thunar's file.
#pragma once

#include <string>
#include <vector>

// Writes the menus of BuildShellMenus for program (an absolute path). A file that already
// holds what it should is left untouched, so a second run changes nothing; files of an
// earlier run that the menus no longer need (the names of another language) are removed.
// Returns one line per problem; empty when everything is in place.
std::vector<std::string> RegisterShellMenus(const std::string& program);

// Removes every file the register wrote, Tarnwell's actions from Thunar's file (the file too
// when the register made it and nothing else is left in it) and the folders it made that are
// empty now. Returns one line per problem.
std::vector<std::string> RemoveShellMenus();

// What the register remembers between runs (the files and folders it made), in the settings
// folder.
std::string ShellMenuManifestFile();
