#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarle::shell {

enum class ChooserAction { OpenFile, OpenFiles, SelectFolder, SelectFolders, Save };

struct ChooserFilter {
  std::string name;                   // shown in the chooser's type list
  std::vector<std::string> patterns;  // file-name patterns such as "*.png"
};

struct FileChooser {
  ChooserAction action = ChooserAction::OpenFile;
  std::string title;
  std::vector<ChooserFilter> filters;           // in this order; the first is selected
  std::optional<std::filesystem::path> folder;  // where it starts
  // A name in `folder`: preselected when that file exists, otherwise suggested (save only).
  std::optional<std::string> name;
};

// The picked paths; none when the chooser was cancelled or closed.
using ChooserAnswer = std::optional<std::vector<std::filesystem::path>>;
using ChooserAnswerCallback = std::function<void(ChooserAnswer)>;

// Main thread: shows the desktop's file chooser, modal to nothing (the program's windows stay
// usable). A save chooser asks before overwriting a file. `on_answer` runs once, on the main
// thread, when the user answers; the loop never waits.
void show_file_chooser(const FileChooser& chooser, ChooserAnswerCallback on_answer);

}  // namespace quarle::shell
