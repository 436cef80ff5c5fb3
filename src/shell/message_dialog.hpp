#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarle::shell {

// The icon and role of a message dialog.
enum class MessageKind { Info, Warning, Question, Error };

// What pressing a button answers.
enum class MessageResponse { Ok, Cancel, Yes, No, Custom };

struct MessageButton {
  std::string label;
  MessageResponse response = MessageResponse::Custom;
};

struct MessageDialog {
  std::string title;
  std::string message;  // the primary text
  std::string detail;   // the secondary text below it; empty for none
  MessageKind kind = MessageKind::Info;
  std::vector<MessageButton> buttons;  // shown in this order
  bool selectable = false;             // the texts can be selected and copied
};

// A pressed button, by its response and label; no response when the dialog was closed without
// one (by the window manager or the Escape key).
struct MessageAnswer {
  std::optional<MessageResponse> response;
  std::string label;
};

using MessageAnswerCallback = std::function<void(const MessageAnswer&)>;

// Main thread: shows a modal dialog without a parent window. It stands in a window group of its
// own, so that it takes input from no other window: the program's windows stay usable behind
// it. `on_answer` runs once, on the main thread, when the user answers; the loop never waits.
void show_message_dialog(const MessageDialog& dialog, MessageAnswerCallback on_answer);

}  // namespace quarle::shell
