#pragma once
// The type test's description of a file through libmagic, the library and
// database the file command is built on: exactly the text `file -b -`
// writes for the file on its standard input (which is what `file -b PATH`
// writes for a regular file), without its newline.
#include <magic.h>

#include <string>

class file_typer {
 public:
  file_typer() = default;
  ~file_typer();
  file_typer(const file_typer&) = delete;
  file_typer& operator=(const file_typer&) = delete;

  /// Loads the magic database as file does; false with err set when it cannot.
  bool open(std::string* err);
  /// The description of the open file fd, read from its start; false with
  /// err set when libmagic gives none (file then writes its own complaint).
  bool describe(int fd, std::string* description, std::string* err);

 private:
  magic_t cookie_ = nullptr;
};
