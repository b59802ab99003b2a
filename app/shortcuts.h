// Every key of the window, written once: the window's shortcuts window
// (shortcuts_window.h) shows this table, and the README's key table and the
// manual page kelvanis(1) list the same rows (tests/app/shortcuts_test.cc
// reads both and compares them with it).
#pragma once

#include <span>

namespace kelvanis {

struct Shortcut {
  const char* accelerators;  // GTK accelerator syntax, several separated by spaces
  const char* keys;          // as the documents write them, e.g. "Ctrl+Q, Ctrl+W"
  const char* title;         // what it does, as the shortcuts window says it
  const char* doc;           // what it does, as the README and the manual page say it
};

// The keys in the order the documents list them.
std::span<const Shortcut> Shortcuts();

}  // namespace kelvanis
