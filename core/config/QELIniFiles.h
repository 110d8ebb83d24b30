// Ini components that form controls bind to: TUrExtIniFile (a section of an
// ini file with typed reads and writes), TQELIniFile (the process-wide main
// or user ini) and TIniFileLink (tells its controls to load, save or let go).
//
// Controls are modelled by the small interface IIniLinkControl; a link sends
// each registered control, synchronously and in registration order, the
// messages 2049 (load yourself from the ini file), 2050 (save yourself) and
// 2051 (the link goes away), both parameters 0. No GUI toolkit is involved
// here: a form toolkit adapts its controls to the interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Exception.h"
#include "core/config/TCustomIniFile.h"
#include "core/config/cUserIniFile.h"

constexpr uint32_t kIniLinkLoad = 2049;
constexpr uint32_t kIniLinkSave = 2050;
constexpr uint32_t kIniLinkGone = 2051;

class IIniLinkControl {
 public:
  virtual ~IIniLinkControl() = default;
  virtual void IniLinkMessage(uint32_t message, intptr_t wParam, intptr_t lParam) = 0;
};

// "No Main-IniFile", "No User-IniFile".
class TQIFNoFileExp : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "TQIFNoFileExp"; }
};

// "No Ini-Section".
class TQIFNoSection : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "TQIFNoSection"; }
};

class TIniFileLink;

class TUrExtIniFile {
 public:
  TUrExtIniFile() = default;
  // Sets the IniFile of its link to none.
  virtual ~TUrExtIniFile();
  TUrExtIniFile(const TUrExtIniFile&) = delete;
  TUrExtIniFile& operator=(const TUrExtIniFile&) = delete;

  // The ini file the operations work on.
  virtual TCustomIniFile* IniFile() = 0;

  const String& Section() const { return FSection; }
  // A different section: the bound link saves its controls under the old one
  // (when it was not empty), then loads them from the new one (when that is
  // not empty).
  void SetSection(const String& value);
  bool AutoCheckBox() const { return FAutoCheckBox; }
  // Passed on along the chain of NextAutoIniFile.
  void SetAutoCheckBox(bool value);
  bool AutoSave() const { return FAutoSave; }
  void SetAutoSave(bool value) { FAutoSave = value; }
  TUrExtIniFile* NextAutoIniFile() const { return FNextAutoIniFile; }
  void SetNextAutoIniFile(TUrExtIniFile* next);
  bool ThrowErrors() const { return FThrowErrors; }
  void SetThrowErrors(bool value) { FThrowErrors = value; }
  TIniFileLink* Link() const { return FLink; }

  // Reads of the section (TQIFNoSection when Section is empty).
  String ReadString(const String& Ident, const String& Default);
  bool ReadBool(const String& Ident, bool Default);
  int32_t ReadInteger(const String& Ident, int32_t Default);
  void ReadSection(TStringList& Strings);
  void ReadSections(TStringList& Strings);
  // The section's "key=value" lines, read through a fresh memory ini over the
  // ini file's name.
  void ReadSectionValues(TStringList& Strings);
  // The values of ReadSectionValues (the text after the first "=").
  void ReadValues(TStringList& Strings);

  // Writes; an EIniFileException is swallowed unless ThrowErrors.
  void WriteString(const String& Ident, const String& Value);
  void WriteBool(const String& Ident, bool Value);
  void WriteInteger(const String& Ident, int32_t Value);
  void DeleteKey(const String& Ident);
  void EraseSection();
  // Erases the section, then line i under the key i.
  void WriteValues(const TStringList& Strings);
  // The writes, only when AutoSave and AutoCheckBox are on.
  void AutoWriteString(const String& Ident, const String& Value);
  void AutoWriteBool(const String& Ident, bool Value);
  void AutoWriteInteger(const String& Ident, int32_t Value);

 private:
  friend class TIniFileLink;
  TCustomIniFile* CheckedIniFile();
  template <typename F>
  void Write(F&& f);

  String FSection;
  bool FAutoCheckBox = true;
  bool FAutoSave = true;
  TUrExtIniFile* FNextAutoIniFile = nullptr;
  bool FThrowErrors = false;
  TIniFileLink* FLink = nullptr;
  bool FPassingOn = false;
};

enum TQELIniFileArt { qifUser, qifMain };

class TQELIniFile : public TUrExtIniFile {
 public:
  TQELIniFileArt IniFileArt() const { return FIniFileArt; }
  void SetIniFileArt(TQELIniFileArt value) { FIniFileArt = value; }
  // The process-wide main or user ini (TQIFNoFileExp when it cannot be had).
  TCustomIniFile* IniFile() override;
  cUserIniFile* UserIniFile();
  cMainIniFile* MainIniFile();

 private:
  TQELIniFileArt FIniFileArt = qifUser;
};

class TIniFileLink {
 public:
  TIniFileLink() = default;
  // Sends 2051 to the controls, then sets IniFile to none.
  ~TIniFileLink();
  TIniFileLink(const TIniFileLink&) = delete;
  TIniFileLink& operator=(const TIniFileLink&) = delete;

  TUrExtIniFile* IniFile() const { return FIniFile; }
  // Another component: SaveAll (when SaveOnChange and one was bound), unbind
  // the old, bind the new, then LoadAll (when LoadOnChange).
  void SetIniFile(TUrExtIniFile* iniFile);
  bool SaveOnChange() const { return FSaveOnChange; }
  void SetSaveOnChange(bool value) { FSaveOnChange = value; }
  bool LoadOnChange() const { return FLoadOnChange; }
  void SetLoadOnChange(bool value) { FLoadOnChange = value; }

  void AddCtrl(IIniLinkControl* control);  // added once
  void DelCtrl(IIniLinkControl* control);
  void LoadAll() { Send(kIniLinkLoad); }
  void SaveAll() { Send(kIniLinkSave); }
  int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }

 private:
  void Send(uint32_t message);

  TUrExtIniFile* FIniFile = nullptr;
  std::vector<IIniLinkControl*> FControls;
  bool FSaveOnChange = true;
  bool FLoadOnChange = true;
};

// The process-wide main ini of the components (created on first use without
// the memory ini; an exception while creating it passes to the caller).
cMainIniFile* GetGlobalMainIniFile();
// Frees the process-wide main and user ini (module end; the menu's reload).
void ReleaseGlobalIniFiles();
