// translate.cpp - language file look-up, conversion check, message routing.
#include "tiskalo/shell/translate.h"

#include <cstdio>
#include <cstdlib>

#include "tiskalo/shell/ini_file.h"
#include "zolt/core/platform/os/process.h"

namespace tiskalo::shell {

namespace {

// Translations longer than this many bytes are cut before their conversions are compared, so any
// conversion that lay past the cut is simply missing from the comparison.
constexpr std::size_t kTranslationLimit = 254;

// A function-local static, built on first use and empty until SetMessageBoxPresenter fills it.
// While it is empty, ShowPlainMessageBox falls back to standard error.
MessageBoxPresenter& Presenter() {
  static MessageBoxPresenter presenter;
  return presenter;
}

}  // namespace

std::string Conversions(std::string_view pattern) {
  std::string out;
  // The bound i + 1 < size means a lone '%' as the last character is never looked at, and
  // pattern[j] below is always in range.
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    std::size_t j = i + 1;
    // "%%" prints a percent sign and reads no argument, so both characters are skipped and add
    // nothing.
    if (pattern[j] == '%') {
      i = j;
      continue;
    }
    // Flags, width, precision and length letters belong to the conversion.
    while (j < pattern.size() &&
           std::string_view("-+ #0123456789.*hlLqjzt").find(pattern[j]) != std::string_view::npos)
      ++j;
    out += '%';
    // Everything from the flags through the conversion letter is kept, not just the letter. For
    // "%5.2f and %s", j stops on 'f', this appends "5.2f", and the result is "%5.2f%s". If the
    // pattern ends inside a conversion, the tail is taken without a letter.
    out.append(pattern.substr(i + 1, (j < pattern.size() ? j + 1 : j) - (i + 1)));
    i = j;
  }
  return out;
}

std::string Translate(const CPrinting& p, int number, std::string_view english) {
  // An empty language or an empty file path means no translation, and the English text comes back
  // unchanged.
  if (p.m_szLanguage.empty() || p.m_pszLanguageIni.empty()) return std::string(english);
  // The file is loaded again on every call. The key is the number in decimal, so 45 is looked up
  // as "45" in the language's section.
  IniFile ini = IniFile::Load(p.m_pszLanguageIni);
  auto found = ini.Get(p.m_szLanguage, std::to_string(number));
  if (!found) return std::string(english);
  std::string text = found->substr(0, kTranslationLimit);
  // Any difference in flags, width or letters between the translation and the English text rejects
  // the translation outright.
  if (Conversions(text) != Conversions(english)) return std::string(english);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by 'n' is rewritten. "A\nB" becomes "A \nB", and any other
    // backslash is copied as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += " \n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LanguageIniBeside(const std::string& programPath) {
  auto slash = programPath.rfind('/');
  // "/opt/t/tiskalo" gives "/opt/t/Language.ini", and a bare "tiskalo" gives "./Language.ini".
  // With "/tiskalo", the slash is at 0, so the result is "/Language.ini".
  return (slash == std::string::npos ? std::string(".") : programPath.substr(0, slash)) +
         "/Language.ini";
}

bool HaveDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as no display.
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

MessageBoxPresenter ExternalMessageBox() {
  using zolt::platform::os::findProgram;
  struct Tool {
    const char* name;
    std::vector<std::string> (*argv)(const std::string&, const std::string&, const std::string&);
  };
  // The tools are tried in this order, and the first one found on the PATH wins. Each tool has its
  // own argument layout for the caption and the text.
  static const Tool kTools[] = {
      {"zenity",
       [](const std::string& exe, const std::string& caption, const std::string& text) {
         return std::vector<std::string>{exe, "--info", "--no-markup", "--title=" + caption,
                                         "--text=" + text};
       }},
      {"kdialog",
       [](const std::string& exe, const std::string& caption, const std::string& text) {
         return std::vector<std::string>{exe, "--title", caption, "--msgbox", text};
       }},
      {"xmessage",
       [](const std::string& exe, const std::string& caption, const std::string& text) {
         return std::vector<std::string>{exe, "-title", caption, "-center", text};
       }},
  };
  for (const auto& tool : kTools) {
    std::string exe = findProgram(tool.name);
    if (exe.empty()) continue;
    auto makeArgv = tool.argv;
    // The path is found once here and captured. Later calls run it again without searching.
    return [exe, makeArgv](const std::string& caption, const std::string& text) {
      auto result =
          zolt::platform::os::currentProcessRunner().run(makeArgv(exe, caption, text), {});
      // This reports whether the process started, not how the user closed the box.
      return result.started();
    };
  }
  return {};
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) { Presenter() = std::move(presenter); }

void ShowPlainMessageBox(const std::string& caption, const std::string& text) {
  // Standard error is used when there is no display, no presenter, or when the presenter returns
  // false.
  if (HaveDisplay() && Presenter() && Presenter()(caption, text)) return;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void ShowMessage(const CPrinting& p, const std::string& text, const std::string& caption) {
  if (!p.m_bSilent) {
    ShowPlainMessageBox(caption, text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::string ShellUserInterface::Message(int id, std::string_view english) {
  return g_pPrinting ? Translate(*g_pPrinting, id, english) : std::string(english);
}

void ShellUserInterface::Show(const std::string& text) {
  // The count goes up even when the text goes to standard error.
  ++shown_;
  if (g_pPrinting) {
    ShowMessage(*g_pPrinting, text);
  } else {
    // Without a job context there is no caption, so only the text is printed.
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

}  // namespace tiskalo::shell
