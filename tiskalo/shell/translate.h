// translate.h - translated texts from "Language.ini" and showing messages.
//
// Translate looks a text up by its number in the section of the "/LNGxx"
// language, in the language file beside the program. A translation is used
// only when its "%" conversions are the English text's, in the same order,
// so a faulty language file can never make a message read arguments it was
// not given. The two characters "\n" in a translation become a blank and a
// line feed; a translation is cut to 254 bytes.
//
// ShowMessage sends a text to standard error in silent mode or without a
// display, and to the message box presenter when a display is there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tiskalo/engine/printing.h"

namespace tiskalo::shell {

std::string Translate(const CPrinting& p, int number, std::string_view english);

// The sequence of conversion letters of a printf pattern ("%%" excluded).
std::string Conversions(std::string_view pattern);

// The full path of "Language.ini" beside a program file.
std::string LanguageIniBeside(const std::string& programPath);

// Shows a message box with an OK button; returns false when it could not.
using MessageBoxPresenter =
    std::function<bool(const std::string& caption, const std::string& text)>;

// A presenter running the first dialog program found on the PATH (zenity,
// kdialog, xmessage); empty when none is installed.
MessageBoxPresenter ExternalMessageBox();

// True when a graphical display is reachable ($DISPLAY or $WAYLAND_DISPLAY).
bool HaveDisplay();

// Where messages go: standard error (silent, headless, or no presenter) or
// a message box.
void ShowMessage(const CPrinting& p, const std::string& text, const std::string& caption = kTitle);

// A message box whatever the silent switch says (standard error without a
// display or presenter).
void ShowPlainMessageBox(const std::string& caption, const std::string& text);

// The process's presenter (none by default: standard error).
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The shell's user interface for the engine: texts translated for the
// process's job context (g_pPrinting), shown through ShowMessage.
class ShellUserInterface : public UserInterface {
 public:
  std::string Message(int id, std::string_view english) override;
  void Show(const std::string& text) override;
  // How many messages were shown.
  int shown() const { return shown_; }

 private:
  int shown_ = 0;
};

}  // namespace tiskalo::shell
