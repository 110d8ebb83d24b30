// tarnwick-call: the administrator's tool for calling the exports of the
// installer support library (and of the patcher) by hand, by name, the way
// an installer script does, one call a line. Installed beside the library
// (<prefix>/installer/tarnwick-call); the tests drive it too.
//
//   tarnwick-call /absolute/path/libTarnwick.so [/absolute/path/libMendra32.so ...] < calls
//   tarnwick-call --help
//
// Exit code 0 at the end of the input, 1 when a library cannot be loaded, 2
// for a wrong command line (no library, a name that is no absolute path, an
// option); the texts for the administrator are German (kHelp).
//
// The libraries are loaded by absolute path (platform::LoadModule), in the
// order given; a call goes to the first library that defines the export.
// Each line of standard input is one call: the export's name, then one
// token per argument, the argument's kind and its value:
//
//   QELSetupInitializeExt u8:5 s8:22
//   QELSetupAddCopyFileAction s16:C:\SRC\A.TXT u8:0 u8:1 u8:4 s16:C:\DST
//   QELSetupUseWndHnd h:0
//
//   i32:<n>   int32_t          u8:<n>    uint8_t (bools, byte enumerations)
//   h:<n>     uintptr_t (window handle; decimal or 0x...)
//   s8:<t>    const char*, the text in Windows-1252
//   s16:<t>   const char16_t*, the text in UTF-16
//   s8, s16   (without ":") a null text
//
// Texts are written in UTF-8 with "%" and two hexadecimal digits for a byte
// that cannot stand in a line ("%20" a blank, "%25" a percent sign, "%0D%0A"
// CR LF). Each call is checked against the export's declaration in
// include/tarnwick.h or include/mendra32.h (the number and kinds
// of its arguments) before it is made, and answered with one line:
//
//   OK                 a call without result
//   OK <n>             a 32-bit result
//   OK <text>          a text result (UTF-8, escaped as above)
//   ERR <why>          an unknown export, one the library does not define,
//                      or arguments that do not fit the declaration
//   EXC <what>         an exception that left the call
//
// Empty lines and lines starting with "#" are answered as they are (a
// script's comments show in its output). "boxes <file>" appends the tool's
// standard error from then on to the file (a library's boxes without a
// screen are written there) and answers "OK". "exit" or the end of the
// input ends the tool.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cmdline/ProgramHelp.h"
#include "core/text/codec.h"
#include "include/tarnwick_exports.h"
#include "include/mendra32_exports.h"
#include "platform/module.h"
#include "platform/win/win_error.h"

namespace {

constexpr const char* kHelp =
    "Aufruf: tarnwick-call /Pfad/libTarnwick.so [/Pfad/libMendra32.so ...] < Aufrufe\n"
    "Ruft die Funktionen der Installer-Bibliothek (und des Patchers) von Hand auf, eine\n"
    "Zeile der Standardeingabe je Aufruf: der Name der Funktion, dann je Argument Art\n"
    "und Wert (i32:<n>, u8:<n>, h:<n>, s8:<Text>, s16:<Text>; s8 oder s16 ohne \":\" ist\n"
    "ein leerer Zeiger), z. B.\n"
    "\n"
    "  QELSetupInitializeExt u8:5 s8:22\n"
    "  QELSetupGetBlDatDir\n"
    "\n"
    "Texte in UTF-8, \"%\" und zwei Hexadezimalziffern für ein Byte (%20 ein Leerzeichen).\n"
    "Jede Zeile wird mit einer Zeile beantwortet: OK, OK <Ergebnis>, ERR <Grund> oder\n"
    "EXC <Ausnahme>. \"boxes <Datei>\" schreibt die Meldungsfenster ab dann in die Datei;\n"
    "\"exit\" oder das Ende der Eingabe beendet das Programm.\n"
    "\n"
    "  -h, --help   dieser Text\n"
    "\n"
    "Exit-Code: 0 Ende der Eingabe; 1 eine Bibliothek lässt sich nicht laden;\n"
    "2 falscher Aufruf (keine Bibliothek, kein absoluter Pfad, unbekannte Option).\n";
constexpr const char* kUsageHint = "tarnwick-call: Hilfe: tarnwick-call --help\n";

std::vector<platform::ModuleHandle> g_libraries;

// The words of a line, split at blanks.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    if (end > pos) words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// ---- Texts in a line --------------------------------------------------------

bool Unescape(const std::string& text, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes->push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const std::string hex = text.substr(i + 1, 2);
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    bytes->push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
    i += 2;
  }
  return true;
}

std::string Escape(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- Argument kinds ---------------------------------------------------------

// Holds one parsed argument of the declared type T and hands it to the call.
template <typename T>
struct Arg;

bool ParseNumber(const std::string& text, int base, long long min, unsigned long long max, unsigned long long* out,
                 long long* signed_out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  if (signed_out != nullptr) {
    const long long v = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v < min || v > static_cast<long long>(max)) return false;
    *signed_out = v;
  } else {
    if (text[0] == '-') return false;
    const unsigned long long v = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max) return false;
    *out = v;
  }
  return true;
}

template <>
struct Arg<int32_t> {
  static constexpr const char* kKind = "i32";
  bool Parse(const std::string& value, bool hasValue) {
    long long v = 0;
    if (!hasValue || !ParseNumber(value, 10, INT32_MIN, INT32_MAX, nullptr, &v)) return false;
    number = static_cast<int32_t>(v);
    return true;
  }
  int32_t Get() const { return number; }
  int32_t number = 0;
};

template <>
struct Arg<uint8_t> {
  static constexpr const char* kKind = "u8";
  bool Parse(const std::string& value, bool hasValue) {
    unsigned long long v = 0;
    if (!hasValue || !ParseNumber(value, 10, 0, 255, &v, nullptr)) return false;
    number = static_cast<uint8_t>(v);
    return true;
  }
  uint8_t Get() const { return number; }
  uint8_t number = 0;
};

template <>
struct Arg<uintptr_t> {
  static constexpr const char* kKind = "h";
  bool Parse(const std::string& value, bool hasValue) {
    unsigned long long v = 0;
    if (!hasValue || !ParseNumber(value, 0, 0, UINTPTR_MAX, &v, nullptr)) return false;
    handle = static_cast<uintptr_t>(v);
    return true;
  }
  uintptr_t Get() const { return handle; }
  uintptr_t handle = 0;
};

template <>
struct Arg<const char*> {
  static constexpr const char* kKind = "s8";
  bool Parse(const std::string& value, bool hasValue) {
    null = !hasValue;
    if (null) return true;
    std::string utf8;
    if (!Unescape(value, &utf8)) return false;
    bool lossy = false;
    text = Utf8ToAnsi(utf8, &lossy);
    return !lossy;
  }
  const char* Get() const { return null ? nullptr : text.c_str(); }
  std::string text;
  bool null = false;
};

template <>
struct Arg<const char16_t*> {
  static constexpr const char* kKind = "s16";
  bool Parse(const std::string& value, bool hasValue) {
    null = !hasValue;
    if (null) return true;
    std::string utf8;
    if (!Unescape(value, &utf8)) return false;
    text = Utf8ToUnicode(utf8);
    return true;
  }
  const char16_t* Get() const { return null ? nullptr : text.c_str(); }
  std::u16string text;
  bool null = false;
};

// ---- Calls through the declared type ----------------------------------------

template <typename F>
struct Export;

template <typename R, typename... A>
struct Export<R(A...)> {
  static std::string Signature() {
    std::string s;
    ((s += std::string(s.empty() ? "" : " ") + Arg<A>::kKind), ...);
    return s.empty() ? "no arguments" : s;
  }

  static std::string Call(const char* name, void* symbol, const std::vector<std::string>& tokens) {
    if (tokens.size() != sizeof...(A))
      return std::string("ERR ") + name + " takes " + std::to_string(sizeof...(A)) + " arguments: " + Signature();
    std::tuple<Arg<A>...> args;
    std::string error;
    ParseAll(name, tokens, args, &error, std::index_sequence_for<A...>());
    if (!error.empty()) return "ERR " + error;
    auto* fn = reinterpret_cast<R (*)(A...)>(symbol);
    if constexpr (std::is_void_v<R>) {
      std::apply([fn](const auto&... a) { fn(a.Get()...); }, args);
      return "OK";
    } else {
      const R result = std::apply([fn](const auto&... a) { return fn(a.Get()...); }, args);
      if constexpr (std::is_same_v<R, const char*>)
        return "OK " + Escape(AnsiToUtf8(result != nullptr ? result : ""));
      else
        return "OK " + std::to_string(result);
    }
  }

 private:
  template <size_t... I>
  static void ParseAll([[maybe_unused]] const char* name, [[maybe_unused]] const std::vector<std::string>& tokens,
                       [[maybe_unused]] std::tuple<Arg<A>...>& args, [[maybe_unused]] std::string* error,
                       std::index_sequence<I...>) {
    (ParseOne(name, I, tokens[I], std::get<I>(args), error), ...);
  }

  template <typename T>
  static void ParseOne(const char* name, size_t index, const std::string& token, Arg<T>& arg, std::string* error) {
    if (!error->empty()) return;
    const size_t colon = token.find(':');
    const std::string kind = token.substr(0, colon);
    const std::string where = "argument " + std::to_string(index + 1) + " of " + name;
    if (kind != Arg<T>::kKind) {
      *error = where + " is " + Arg<T>::kKind + ", not " + kind;
      return;
    }
    if (!arg.Parse(colon == std::string::npos ? std::string() : token.substr(colon + 1), colon != std::string::npos))
      *error = where + ": \"" + token + "\" is no " + Arg<T>::kKind;
  }
};

struct Entry {
  const char* name;
  std::string (*call)(const char* name, void* symbol, const std::vector<std::string>& tokens);
};

#define QEL_HARNESS_ENTRY(name) {#name, &Export<decltype(::name)>::Call},
const Entry kExports[] = {QEL_TARNWICK_EXPORTS(QEL_HARNESS_ENTRY) QEL_MENDRA32_EXPORTS(QEL_HARNESS_ENTRY)};
#undef QEL_HARNESS_ENTRY

std::string Run(const std::string& input) {
  const std::string line = !input.empty() && input.back() == '\r' ? input.substr(0, input.size() - 1) : input;
  if (line.empty() || line[0] == '#') return line;
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return line;
  const std::string name = words[0];
  words.erase(words.begin());
  if (name == "boxes" && words.size() == 1) {
    if (std::freopen(words[0].c_str(), "a", stderr) == nullptr) return "ERR cannot open " + words[0];
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return "OK";
  }
  for (const Entry& e : kExports) {
    if (name != e.name) continue;
    void* symbol = nullptr;
    for (platform::ModuleHandle library : g_libraries)
      if (symbol == nullptr) symbol = platform::GetModuleSymbol(library, e.name);
    if (symbol == nullptr) return "ERR " + name + " is not exported by the library";
    return e.call(e.name, symbol, words);
  }
  return "ERR " + name + " is no export of the installer library";
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintHelpWhenAsked(argc, argv, kHelp)) return 0;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "tarnwick-call: unbekannte Option %s\n%s", argv[i], kUsageHint);
      return 2;
    }
    if (argv[i][0] != '/') {
      std::fprintf(stderr, "tarnwick-call: %s ist kein absoluter Pfad einer Bibliothek\n%s", argv[i], kUsageHint);
      return 2;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "tarnwick-call: keine Bibliothek angegeben\n%s", kUsageHint);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    platform::ModuleHandle library = platform::LoadModule(argv[i]);
    if (library == nullptr) {
      std::fprintf(stderr, "tarnwick-call: kann %s nicht laden (Fehler %u)\n", argv[i], platform::GetLastError());
      return 1;
    }
    g_libraries.push_back(library);
  }
  // One answer line per line read, flushed at once: a program that drives
  // the tool through pipes waits for each answer.
  std::string line;
  while (std::getline(std::cin, line) && line != "exit") {
    std::string answer;
    try {
      answer = Run(line);
    } catch (const std::exception& e) {
      answer = std::string("EXC ") + e.what();
    }
    std::cout << answer << std::endl;
  }
  for (auto it = g_libraries.rbegin(); it != g_libraries.rend(); ++it) platform::FreeModule(*it);
  return 0;
}
